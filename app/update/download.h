#pragma once
// Streaming download of an update package into the update folder.
#include <cstdint>
#include <functional>
#include <string>

namespace update {

// done bytes, total bytes (0 when unknown), bytes per second; called on the downloading thread
// after every chunk.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total, double speed)>;
// Asked before every chunk (and while the server is silent); true cancels.
using Cancel = std::function<bool()>;

// GET through the direct session, 64 KiB at a time into a fresh private folder
// update_dir()/.download-XXXXXX (0700), as package_name(url) (0600); the package is never held
// in memory. Returns the file's path. Raises UpdateError for a web page answered instead of a
// package and for a cancel ("已取消下载"), http::TransportError or UpdateError with the HTTP
// client's text otherwise; a failed or cancelled download leaves nothing behind.
std::string download(const std::string& url, const Progress& progress = {},
                     const Cancel& cancel = {});

// Removes a downloaded package and its private folder.
void discard_download(const std::string& path);

}  // namespace update
