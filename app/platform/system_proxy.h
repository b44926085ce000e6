#pragma once
// The desktop's system proxy setting (GSettings org.gnome.system.proxy on Linux).
#include <string>

namespace platform {

// Points http, https and socks at host:port and sets mode manual. Returns false (and writes the
// reason into *why) when the desktop has no proxy setting to change or has locked a key of it.
bool proxy_enable(const std::string& host, int port, std::string* why);
// Sets mode none; hosts and ports stay.
bool proxy_disable(std::string* why);
bool proxy_is_enabled();

// The host and port the http proxy currently points at (empty when unknown).
std::string proxy_http_host();
int proxy_http_port();

// Opens a TCP connection with a time-out; true when it connects.
bool port_listening(const std::string& host, int port, int timeout_ms);

}  // namespace platform
