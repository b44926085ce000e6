#pragma once
// What happens to a downloaded package: its signed manifest checked against the offer and this
// system, the client folder unpacked into a fresh private folder and checked file by file, the
// verified folder moved into place, the client found in it and started.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/base/errors.h"
#include "app/update/manifest.h"

namespace update {

// What the offer and this client ask of a package.
struct Expectation {
    std::string version;        // the offer's version; empty: not compared
    bool must_be_newer = true;  // newer than the running client (is_newer against APP_VERSION)
    std::string platform;       // empty: any; the client passes platform::package_platform()
    std::string public_key;     // standard Base64; empty: config::UPDATE_PUBLIC_KEY()
};

// This client's expectation of the package for an offer of version.
Expectation client_expectation(const std::string& offered_version);

// Why a package was refused; the message is in the user's words.
enum class Refusal { Damaged, Unsigned, Contents, Version, Platform, Space, Cancelled, Io };

struct PackageError : UpdateError {
    PackageError(Refusal k, const std::string& message) : UpdateError(message), kind(k) {}
    Refusal kind;
};

struct Unpacked {
    Manifest manifest;
    std::string folder;  // the client folder in its place; empty after a check alone
    std::string exe;     // the client in it
};

// done and total bytes of the files being unpacked; called on the unpacking thread.
using UnpackProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Checks the zip at path before anything lands: one client folder, manifest.json signed by the
// release key, its version and platform as exp asks, every other entry a regular file listed
// exactly once with its size, no links, within MAX_PACKAGE_BYTES and MAX_PACKAGE_ENTRIES, room
// on the disk. Then unpacks only the listed files into a fresh private folder inside
// dest_parent, checking each one's size and SHA-256 as it is written, and moves the complete
// folder to dest_parent/<folder name> (a fresh name, "-2" and so on, when that exists). With an
// empty dest_parent every file is read and checked but nothing is written. Raises PackageError
// at the first fault, with everything written removed; cancel is asked before every chunk.
// Writes no log: the caller does.
Unpacked check_and_unpack(const std::string& path, const Expectation& exp,
                          const std::string& dest_parent, const UnpackProgress& progress = {},
                          const std::function<bool()>& cancel = {});

// The client in folder: the first executable regular file named as the folder or APP_NAME,
// else the first executable file, walking each folder's files before its subfolders.
std::optional<std::string> find_exe(const std::string& folder);

// Starts a verified executable detached from this process; false with *why on failure.
bool start_package(const std::string& path, std::string* why = nullptr);

// Removes the private folders (.download-XXXXXX, .unpack-XXXXXX) that a client ended midway
// (killed, a power cut) left in the update folder; the moved-in client folders stay. Called at
// start-up, when no other client of this data folder runs. Answers how many went.
int sweep_leftovers();

}  // namespace update
