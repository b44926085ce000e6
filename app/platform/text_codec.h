#pragma once
// Text in a named charset (the charset of a subscription's Content-Type) to UTF-8: iconv on
// Linux, the Windows code pages on Windows. No Qt here.
#include <string>
#include <string_view>

namespace platform {

enum class Decoded {
    Done,
    UnknownCharset,  // a charset this system cannot convert: the bytes are left alone
    Invalid,         // bytes that are not text in the charset
};

// Converts in, written in charset (a lower-case IANA name such as "gbk"), into *out.
Decoded to_utf8(const std::string& charset, std::string_view in, std::string& out);

}  // namespace platform
