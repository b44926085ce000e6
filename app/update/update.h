#pragma once
// Self-update rules: reading the update record from a discovery document, comparing versions,
// naming the package, and the update folder. Pure except update_dir().
#include <string>
#include <vector>

#include "app/base/config.h"
#include "app/base/json.h"

namespace update {

// Package types the shared update fields may name (compared lower-cased).
inline const std::vector<std::string> PC_PACKAGE_SUFFIX = {".exe", ".msi", ".zip"};
inline const std::string DEFAULT_PACKAGE_NAME = "Quillvane-update.exe";
inline constexpr std::size_t CHUNK_SIZE = 65536;
// Download time-outs in seconds.
inline constexpr double DOWNLOAD_CONNECT_TIMEOUT = 10.0;
inline constexpr double DOWNLOAD_READ_TIMEOUT = 30.0;

// False, 0, empty text and null are false; anything else is true.
bool truth(const Json& flag);

// The update record {url, version, code, message, force} of a discovery document (null or a
// non-object counts as {}): this client's own fields first (on Linux the linux* fields when any
// is set, then the PC ones), the shared ones as a fallback; null when none names an update for
// this client. An offer whose package is another system's installer (.exe or .msi on Linux)
// carries "platform_refused": true: it is never downloaded.
Json extract_update(const Json& document);

// True when the package at url is an installer of another system (.exe, .msi on Linux).
bool is_foreign_installer(const std::string& url);

// True when the document carries any of this client's own update keys.
bool has_client_update_keys(const Json& document);

// "v1.2.0-beta3" -> (1, 2, 0, 3); empty -> (0).
std::vector<long long> parse_version(const Json& version);
// Element by element; of two where one is a prefix of the other, the longer is greater.
int compare_versions(const std::vector<long long>& a, const std::vector<long long>& b);

// The code decides when both codes are non-zero and the remote one is greater; otherwise the
// version texts do.
bool is_newer(const Json& remote_code, const Json& remote_version,
              long long local_code = config::APP_VERSION_CODE,
              const std::string& local_version = config::APP_VERSION);

// The last component of the URL's percent-decoded path, never a separator, nor a name that
// starts with a dot ("..zip" and "%2e.zip" included): those give DEFAULT_PACKAGE_NAME.
std::string package_name(const std::string& url);

// The update folder in the data folder, created when missing.
std::string update_dir();

}  // namespace update
