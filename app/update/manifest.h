#pragma once
// The signed manifest of an update package: the zip holds one client folder, and in it
// manifest.json (version, platform, and every other file of the folder with its size, mode and
// SHA-256) and manifest.json.sig (one line of standard Base64: the Ed25519 signature of
// manifest.json's bytes by the release key). Other producers write this format too.
#include <sodium.h>

#include <cstdint>
#include <string>
#include <vector>

namespace update {

inline const std::string MANIFEST_NAME = "manifest.json";
inline const std::string MANIFEST_SIG_NAME = "manifest.json.sig";
// Limits of what a package may hold.
inline constexpr std::uint64_t MAX_PACKAGE_BYTES = 1ull << 30;  // unpacked, all files
inline constexpr std::size_t MAX_PACKAGE_ENTRIES = 20000;
inline constexpr std::size_t MAX_MANIFEST_BYTES = 4u << 20;
inline constexpr std::size_t MAX_SIG_BYTES = 1024;

struct ManifestFile {
    std::string path;  // relative to the client folder, "/" between components
    std::uint64_t size = 0;
    unsigned mode = 0644;  // permission bits
    std::string sha256;    // lower-case hex
};

struct Manifest {
    std::string version;
    std::string platform;
    std::vector<ManifestFile> files;
};

// True for a relative path of plain components joined by "/": none empty or starting with a
// dot ("." and ".." included), no backslash, colon or control byte.
bool is_clean_package_path(const std::string& path);

// Reads manifest.json's bytes; UpdateError (in the user's words) when it is not a manifest:
// malformed JSON, missing fields, unclean or repeated paths, sizes past the limits.
Manifest parse_manifest(const std::string& bytes);

// manifest.json's bytes for m (UTF-8 JSON, files in the given order).
std::string write_manifest(const Manifest& m);

// True when sig_line (Base64, surrounding blanks ignored) is the release key's signature of
// data; public_key is standard Base64 of 32 bytes. On false, *why says what failed.
bool verify_manifest_signature(const std::string& data, const std::string& sig_line,
                               const std::string& public_key, std::string* why = nullptr);

// The Base64 signature line of data under a 64-byte secret key.
std::string sign_manifest(const std::string& data, const std::string& secret_key);

// A fresh release key pair: 32-byte public and 64-byte secret key, raw.
void make_signing_keys(std::string& public_key, std::string& secret_key);

// Incremental SHA-256 with a lower-case hex result.
class Sha256 {
  public:
    Sha256();
    void add(const void* data, std::size_t len);
    std::string hex();

  private:
    crypto_hash_sha256_state state_;
};

}  // namespace update
