#pragma once
// The desktop's system proxy setting. On Linux the backend follows the running desktop
// (XDG_CURRENT_DESKTOP): KDE Plasma keeps it in kioslaverc, GNOME and its kin in GSettings
// (org.gnome.system.proxy); other desktops have none the client knows how to change. On Windows
// it is the current user's WinINet setting (the Internet Settings registry values).
#include <string>
#include <vector>

namespace platform {

enum class ProxyBackend { gsettings, kde, wininet, none };

// The backend of the running desktop.
ProxyBackend proxy_backend();
// "gsettings", "kde", "wininet" or "none".
std::string proxy_backend_name(ProxyBackend backend);

// The part of the desktop's proxy setting that the client changes and later puts back.
struct ProxySetting {
    // "none", "manual", "auto" (a PAC address, or automatic detection when pac_url is empty),
    // or "env" (KDE only: programs follow the proxy environment variables).
    std::string mode = "none";
    std::string http_host, https_host, socks_host;
    int http_port = 0, https_port = 0, socks_port = 0;
    std::string pac_url;
    std::vector<std::string> ignore_hosts;

    bool operator==(const ProxySetting& o) const;
    bool operator!=(const ProxySetting& o) const { return !(*this == o); }
};

// Reads the setting; false (with the reason in Chinese in *why) when the desktop has none.
bool proxy_read(ProxySetting& out, std::string* why);
// Writes the whole setting and reads it back: false with the reason when the desktop cannot
// hold it (no backend, no schema, a locked key, settings kept only in memory, a file that cannot
// be written). Running programs are told to follow the change.
bool proxy_write(const ProxySetting& setting, std::string* why);

// Switches the proxy off (mode none), leaving servers and exceptions: for the guardian, which
// has no memory of the user's earlier setting. False with the reason when it cannot.
bool proxy_disable(std::string* why);

// Convenience reads; false, empty or 0 when the desktop has no setting.
bool proxy_is_enabled();
std::string proxy_http_host();
int proxy_http_port();

// Opens a TCP connection with a time-out; true when it connects.
bool port_listening(const std::string& host, int port, int timeout_ms);

}  // namespace platform
