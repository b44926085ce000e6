#include "app/platform/signature.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace platform {
namespace {

std::string trim_blanks(const std::string& s) {
    const char* blanks = " \t\r\n";
    const size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

bool decode(const std::string& text, std::string& out, size_t expected) {
    const std::string t = trim_blanks(text);
    out.assign(t.size(), '\0');
    size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), t.data(),
                          t.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    out.resize(len);
    return len == expected;
}

// The file's bytes, read whole (a package is at most a few tens of megabytes).
class Mapped {
  public:
    explicit Mapped(const std::string& path) {
        std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
        if (!in) {
            errno = ENOENT;
            return;
        }
        std::ostringstream s;
        s << in.rdbuf();
        bytes_ = s.str();
        ok_ = !in.bad();
    }
    bool ok() const { return ok_; }
    const unsigned char* data() const {
        return reinterpret_cast<const unsigned char*>(bytes_.data());
    }
    size_t size() const { return bytes_.size(); }

  private:
    std::string bytes_;
    bool ok_ = false;
};

bool ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

}  // namespace

bool verify_file_signature(const std::string& file, const std::string& sig_text,
                           const std::string& public_key, std::string* why) {
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    if (!ready()) return fail("libsodium init failed");
    std::string key, sig;
    if (!decode(public_key, key, crypto_sign_PUBLICKEYBYTES)) return fail("public key invalid");
    if (!decode(sig_text, sig, crypto_sign_BYTES)) return fail("signature malformed");
    Mapped bytes(file);
    if (!bytes.ok()) return fail(file + ": " + std::strerror(errno));
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.data()),
                                    bytes.data(), bytes.size(),
                                    reinterpret_cast<const unsigned char*>(key.data())) != 0)
        return fail("signature does not match");
    return true;
}

std::string sign_file(const std::string& file, const std::string& secret_key) {
    if (!ready()) throw std::runtime_error("libsodium init failed");
    if (secret_key.size() != crypto_sign_SECRETKEYBYTES)
        throw std::runtime_error("secret key must be 64 bytes");
    Mapped bytes(file);
    if (!bytes.ok()) throw std::runtime_error(file + ": " + std::strerror(errno));
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, bytes.data(), bytes.size(),
                         reinterpret_cast<const unsigned char*>(secret_key.data()));
    const int variant = sodium_base64_VARIANT_ORIGINAL;
    std::string out(sodium_base64_ENCODED_LEN(sizeof sig, variant), '\0');
    sodium_bin2base64(out.data(), out.size(), sig, sizeof sig, variant);
    out.resize(std::strlen(out.c_str()));
    return out;
}

void make_signing_keys(std::string& public_key, std::string& secret_key) {
    if (!ready()) throw std::runtime_error("libsodium init failed");
    public_key.assign(crypto_sign_PUBLICKEYBYTES, '\0');
    secret_key.assign(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(public_key.data()),
                        reinterpret_cast<unsigned char*>(secret_key.data()));
}

}  // namespace platform
