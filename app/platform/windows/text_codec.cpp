// Charsets by their Windows code page: the ones subscriptions are served in.
// clang-format off
#include <windows.h>
// clang-format on

#include "app/platform/text_codec.h"

#include <cstring>

namespace platform {
namespace {

struct Charset {
    const char* name;
    UINT code_page;
};

constexpr Charset CHARSETS[] = {
    {"gbk", 936},           {"gb2312", 936},        {"cp936", 936},          {"windows-936", 936},
    {"gb18030", 54936},     {"big5", 950},          {"cp950", 950},          {"shift_jis", 932},
    {"sjis", 932},          {"windows-31j", 932},   {"cp932", 932},          {"euc-jp", 20932},
    {"euc-kr", 51949},      {"cp949", 949},         {"ks_c_5601-1987", 949}, {"koi8-r", 20866},
    {"koi8-u", 21866},      {"latin1", 28591},      {"iso-8859-1", 28591},   {"iso-8859-2", 28592},
    {"iso-8859-5", 28595},  {"iso-8859-7", 28597},  {"iso-8859-9", 28599},   {"iso-8859-15", 28605},
    {"windows-1250", 1250}, {"windows-1251", 1251}, {"windows-1252", 1252},  {"windows-1253", 1253},
    {"windows-1254", 1254}, {"windows-1256", 1256},
};

UINT code_page_of(const std::string& charset) {
    for (const Charset& c : CHARSETS)
        if (charset == c.name) return c.code_page;
    return 0;
}

}  // namespace

Decoded to_utf8(const std::string& charset, std::string_view in, std::string& out) {
    const UINT cp = code_page_of(charset);
    if (cp == 0 || !IsValidCodePage(cp)) return Decoded::UnknownCharset;
    out.clear();
    if (in.empty()) return Decoded::Done;
    const int in_len = static_cast<int>(in.size());
    const int wide_len =
        MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, in.data(), in_len, nullptr, 0);
    if (wide_len <= 0) return Decoded::Invalid;
    std::wstring wide(static_cast<size_t>(wide_len), L'\0');
    MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, in.data(), in_len, wide.data(), wide_len);
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return Decoded::Invalid;
    out.resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_len, out.data(), n, nullptr, nullptr);
    return Decoded::Done;
}

}  // namespace platform
