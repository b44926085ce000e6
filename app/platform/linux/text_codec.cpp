#include "app/platform/text_codec.h"

#include <iconv.h>

#include <cerrno>

namespace platform {

Decoded to_utf8(const std::string& charset, std::string_view in_text, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return Decoded::UnknownCharset;
    out.clear();
    out.reserve(in_text.size() * 2);
    // iconv only reads the input, through a pointer that is not const.
    char* in = const_cast<char*>(in_text.data());
    size_t in_left = in_text.size();
    char buf[8192];
    while (in_left > 0) {
        char* o = buf;
        size_t o_left = sizeof buf;
        size_t r = iconv(cd, &in, &in_left, &o, &o_left);
        out.append(buf, sizeof buf - o_left);
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            iconv_close(cd);
            return Decoded::Invalid;
        }
    }
    iconv_close(cd);
    return Decoded::Done;
}

}  // namespace platform
