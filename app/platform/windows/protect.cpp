/*
 * Encrypts and decrypts strings with DPAPI, converts bytes to and from Base64, and draws random
 * numbers from the system generator. protect and random_bytes throw on failure, while unprotect
 * and base64_decode return false and leave their output string as it was. random_uniform draws
 * through random_bytes, so it can throw too.
 */
#include "app/platform/protect.h"

// The Windows headers need windows.h (and winsock2.h before it) first.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <dpapi.h>
// clang-format on

#include <cstring>
#include <stdexcept>

namespace platform {
namespace {

const char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int b64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Points at the string's own bytes without a copy, so the string has to outlive the blob. The
// const_cast is needed because DATA_BLOB has no const form; DPAPI only reads its input.
DATA_BLOB blob_of(const std::string& s) {
    DATA_BLOB b;
    b.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(s.data()));
    b.cbData = static_cast<DWORD>(s.size());
    return b;
}

}  // namespace

// DPAPI under the current user's logon credentials; no prompt, no key file of ours.
std::string protect(const std::string& plain) {
    DATA_BLOB in = blob_of(plain), out{};
    if (!CryptProtectData(&in, L"Quillvane", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
        throw std::runtime_error("CryptProtectData failed: " + std::to_string(GetLastError()));
    std::string blob(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return blob;
}

bool unprotect(const std::string& blob, std::string& plain) {
    if (blob.empty()) return false;
    DATA_BLOB in = blob_of(blob), out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return false;
    plain.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // This buffer holds the plain text, so it is wiped before it is freed. DPAPI allocated it,
    // which is why LocalFree has to release it.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

std::string base64_encode(const std::string& bytes) {
    std::string out;
    // Each started group of three bytes becomes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += B64[(v >> 18) & 63];
        out += B64[(v >> 12) & 63];
        out += B64[(v >> 6) & 63];
        out += B64[v & 63];
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = p[i] << 16;
        out += B64[(v >> 18) & 63];
        out += B64[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8);
        out += B64[(v >> 18) & 63];
        out += B64[(v >> 12) & 63];
        out += B64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Standard alphabet with padding, blanks and line breaks ignored, as the Linux side reads it.
bool base64_decode(const std::string& text, std::string& bytes) {
    std::string out;
    unsigned acc = 0;
    int bits = 0, pad = 0, chars = 0;
    for (unsigned char c : text) {
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
        if (c == '=') {
            ++pad;
            ++chars;
            continue;
        }
        const int v = b64_value(c);
        if (v < 0 || pad > 0) return false;
        ++chars;
        // Old bits fall off the top of acc without harm, as only the lowest 12 are ever read.
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xff);
        }
    }
    if (chars % 4 != 0 || pad > 2) return false;
    // The leftover bits have to match the padding. TQ== reads 12 bits, gives one byte ('M') and
    // leaves 4, as two pads require; TR== leaves 0001 and is refused below.
    if (pad == 1 && bits != 2) return false;
    if (pad == 2 && bits != 4) return false;
    if (pad == 0 && bits != 0) return false;
    if ((acc & ((1u << bits) - 1)) != 0) return false;  // non-canonical trailing bits
    bytes = std::move(out);
    return true;
}

void random_bytes(void* buf, std::size_t len) {
    auto* p = static_cast<unsigned char*>(buf);
    while (len > 0) {
        // BCryptGenRandom takes a 32-bit length, so larger requests go in pieces of up to 256 MiB.
        const ULONG chunk = len > 0x10000000 ? 0x10000000 : static_cast<ULONG>(len);
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, p, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            throw std::runtime_error("BCryptGenRandom failed");
        p += chunk;
        len -= chunk;
    }
}

unsigned random_uniform(unsigned upper) {
    // An upper of 0 would divide by zero below, and 1 has a single possible result.
    if (upper < 2) return 0;
    // Rejection sampling: no bias towards small values.
    const unsigned limit = static_cast<unsigned>(-upper) % upper;
    unsigned v;
    // For upper 10, limit is 2^32 mod 10 = 6: values 0 to 5 are drawn again, and the 4294967290
    // others split evenly over the ten results.
    do random_bytes(&v, sizeof v);
    while (v < limit);
    return v % upper;
}

}  // namespace platform
