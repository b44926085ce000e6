#pragma once
// Update packages for tests, built by hand from the published format (not by the client's or
// the signing tool's code): zips written byte by byte (names, modes and links as given, a
// stream of zeros deflated for a bomb), manifests written as text, throwaway release keys.
#include <cstdint>
#include <string>
#include <vector>

#include "app/platform/package_platform.h"

namespace testenv {

struct ZipEntry {
    std::string name;
    std::string content;
    unsigned mode = 0100644;  // Unix st_mode; S_IFLNK makes a link to `content`
    bool utf8_flag = true;    // false: the name's bytes are stored as code page 437
    // When set, the entry is this many zero bytes (a whole number of MiB), deflated: a few KiB
    // in the zip.
    std::uint64_t zeros = 0;
    // When set, the size the zip's headers claim instead of the true one.
    std::uint64_t declared = 0;
};

// Writes a zip holding entries, in order (libzip).
void write_zip(const std::string& path, const std::vector<ZipEntry>& entries);
// The bytes of such a zip, written by hand: small entries stored, `zeros` entries deflated.
std::string hand_zip(const std::vector<ZipEntry>& entries);

// A fresh key pair: Base64 public key and raw secret key. set_release_key() makes the public
// half the client's release key (config override) and returns it.
struct SigningKeys {
    std::string public_b64;
    std::string secret;
};
SigningKeys make_keys();
SigningKeys set_release_key();

// What a package holds: its client folder's name, the manifest's version and platform, and the
// files listed (names relative to the folder).
struct PackageSpec {
    std::string folder = "Quillvane-1.0.1";
    std::string version = "1.0.1";
    std::string platform = platform::package_platform();
    std::vector<ZipEntry> files;
};

// A package's parts before they are zipped: the manifest text and its signature line, and the
// zip's entries (full names: folder/...), which a test may still change.
struct HandPackage {
    std::string manifest;
    std::string signature;
    std::vector<ZipEntry> entries;
};
HandPackage hand_package(const PackageSpec& spec, const SigningKeys& keys);
std::string zip_of(const HandPackage& p);

// The client's files: "Quillvane", a shell script that writes its pid and session id into
// marker_path when started, and "core/mihomo"; on Windows "Quillvane.exe", a program that
// writes its pid into the path "marker-path" beside it holds, and "core/mihomo.exe".
std::vector<ZipEntry> client_files(const std::string& marker_path);

// The genuine package of version for this system, as zip bytes.
std::string client_package(const std::string& version, const std::string& marker_path,
                           const SigningKeys& keys);

// The hostile packages every check must refuse, by name: "extra file", "changed byte",
// "older version", "other version", "other platform" (not this system's), "symlink", "zip bomb".
// The genuine one is version 1.0.1; each of these is offered as 1.0.1 too, except "older version"
// (offered as 0.9.0, its own version).
struct Hostile {
    std::string name;
    std::string offered;
    std::string zip;
};
std::vector<Hostile> hostile_packages(const std::string& marker_path, const SigningKeys& keys);

}  // namespace testenv
