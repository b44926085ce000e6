#include "app/platform/system_proxy.h"

// The Windows headers need windows.h (and winsock2.h before it) first.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <wininet.h>
// clang-format on

#include <cstdlib>
#include <sstream>

#include "app/platform/windows/win_text.h"

namespace platform {
namespace {

const wchar_t* const KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

class Key {
  public:
    Key() {
        ok_ = RegCreateKeyExW(HKEY_CURRENT_USER, KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h_,
                              nullptr) == ERROR_SUCCESS;
    }
    ~Key() {
        if (ok_) RegCloseKey(h_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    bool ok() const { return ok_; }
    bool dword(const wchar_t* name, DWORD& out) const {
        DWORD type = 0, size = sizeof out;
        return RegQueryValueExW(h_, name, nullptr, &type, reinterpret_cast<BYTE*>(&out), &size) ==
                   ERROR_SUCCESS &&
               type == REG_DWORD;
    }
    std::string text(const wchar_t* name) const {
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(h_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
            return {};
        std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(h_, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                             &size) != ERROR_SUCCESS)
            return {};
        buf.resize(wcsnlen(buf.c_str(), size / sizeof(wchar_t)));
        return win::narrow(buf);
    }
    LONG set_dword(const wchar_t* name, DWORD v) {
        return RegSetValueExW(h_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    }
    // An empty text removes the value: "not set" and "set to nothing" read back the same.
    LONG set_text(const wchar_t* name, const std::string& v) {
        if (v.empty()) {
            const LONG rc = RegDeleteValueW(h_, name);
            return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
        }
        const std::wstring w = win::wide(v);
        return RegSetValueExW(h_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                              static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
    }

  private:
    HKEY h_ = nullptr;
    bool ok_ = false;
};

void split_host_port(const std::string& s, std::string& host, int& port) {
    const auto colon = s.rfind(':');
    if (colon == std::string::npos || s.find(']', colon) != std::string::npos) {
        host = s;
        port = 0;
        return;
    }
    host = s.substr(0, colon);
    port = std::atoi(s.c_str() + colon + 1);
}

std::string host_port(const std::string& host, int port) {
    return port > 0 ? host + ":" + std::to_string(port) : host;
}

// "host:port" serves every protocol WinINet proxies; "http=h:p;https=h:p;socks=h:p" each its own.
void parse_server(const std::string& text, ProxySetting& s) {
    if (text.find('=') == std::string::npos) {
        split_host_port(text, s.http_host, s.http_port);
        s.https_host = s.http_host;
        s.https_port = s.http_port;
        return;
    }
    std::stringstream parts(text);
    for (std::string part; std::getline(parts, part, ';');) {
        const auto eq = part.find('=');
        if (eq == std::string::npos) continue;
        const std::string scheme = part.substr(0, eq), value = part.substr(eq + 1);
        if (scheme == "http")
            split_host_port(value, s.http_host, s.http_port);
        else if (scheme == "https")
            split_host_port(value, s.https_host, s.https_port);
        else if (scheme == "socks")
            split_host_port(value, s.socks_host, s.socks_port);
    }
}

std::string format_server(const ProxySetting& s) {
    const bool one =
        s.http_host == s.https_host && s.http_port == s.https_port &&
        (s.socks_host.empty() || (s.socks_host == s.http_host && s.socks_port == s.http_port));
    if (one) return s.http_host.empty() ? std::string() : host_port(s.http_host, s.http_port);
    std::string out;
    auto add = [&](const char* scheme, const std::string& h, int p) {
        if (h.empty()) return;
        if (!out.empty()) out += ";";
        out += std::string(scheme) + "=" + host_port(h, p);
    };
    add("http", s.http_host, s.http_port);
    add("https", s.https_host, s.https_port);
    add("socks", s.socks_host, s.socks_port);
    return out;
}

std::string join(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& h : v) {
        if (h.empty()) continue;
        if (!out.empty()) out += ";";
        out += h;
    }
    return out;
}

// What a socks entry of ours reads back as after a single "host:port" was written for all.
ProxySetting as_stored(ProxySetting s) {
    if (format_server(s).find('=') == std::string::npos) {
        s.socks_host.clear();
        s.socks_port = 0;
    }
    return s;
}

// Running programs re-read the setting. Failures are ignored: the registry already holds it.
void refresh() {
    InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
}

}  // namespace

ProxyBackend proxy_backend() {
    return ProxyBackend::wininet;
}

std::string proxy_backend_name(ProxyBackend backend) {
    switch (backend) {
        case ProxyBackend::gsettings:
            return "gsettings";
        case ProxyBackend::kde:
            return "kde";
        case ProxyBackend::wininet:
            return "wininet";
        case ProxyBackend::none:
            break;
    }
    return "none";
}

bool ProxySetting::operator==(const ProxySetting& o) const {
    return mode == o.mode && http_host == o.http_host && http_port == o.http_port &&
           https_host == o.https_host && https_port == o.https_port && socks_host == o.socks_host &&
           socks_port == o.socks_port && pac_url == o.pac_url && ignore_hosts == o.ignore_hosts;
}

bool proxy_read(ProxySetting& out, std::string* why) {
    Key key;
    if (!key.ok()) {
        if (why) *why = "无法打开注册表中的 Internet Settings";
        return false;
    }
    ProxySetting s;
    DWORD enable = 0;
    s.pac_url = key.text(L"AutoConfigURL");
    if (key.dword(L"ProxyEnable", enable) && enable != 0)
        s.mode = "manual";
    else if (!s.pac_url.empty())
        s.mode = "auto";
    parse_server(key.text(L"ProxyServer"), s);
    std::stringstream parts(key.text(L"ProxyOverride"));
    for (std::string h; std::getline(parts, h, ';');)
        if (!h.empty()) s.ignore_hosts.push_back(h);
    out = s;
    return true;
}

bool proxy_write(const ProxySetting& setting, std::string* why) {
    {
        Key key;
        if (!key.ok()) {
            if (why) *why = "无法打开注册表中的 Internet Settings";
            return false;
        }
        LONG rc = key.set_dword(L"ProxyEnable", setting.mode == "manual" ? 1 : 0);
        if (rc == ERROR_SUCCESS) rc = key.set_text(L"ProxyServer", format_server(setting));
        if (rc == ERROR_SUCCESS) rc = key.set_text(L"ProxyOverride", join(setting.ignore_hosts));
        if (rc == ERROR_SUCCESS) rc = key.set_text(L"AutoConfigURL", setting.pac_url);
        if (rc != ERROR_SUCCESS) {
            if (why) *why = "写入注册表失败（错误 " + std::to_string(rc) + "）";
            return false;
        }
    }
    refresh();
    ProxySetting back;
    ProxySetting want = as_stored(setting);
    if (want.mode == "auto" && want.pac_url.empty()) want.mode = "none";
    if (!proxy_read(back, why)) return false;
    if (back != want) {
        if (why) *why = "系统代理设置写入后读回的值不同";
        return false;
    }
    return true;
}

bool proxy_disable(std::string* why) {
    Key key;
    if (!key.ok()) {
        if (why) *why = "无法打开注册表中的 Internet Settings";
        return false;
    }
    const LONG rc = key.set_dword(L"ProxyEnable", 0);
    if (rc != ERROR_SUCCESS) {
        if (why) *why = "写入注册表失败（错误 " + std::to_string(rc) + "）";
        return false;
    }
    refresh();
    return true;
}

bool proxy_is_enabled() {
    Key key;
    DWORD enable = 0;
    return key.ok() && key.dword(L"ProxyEnable", enable) && enable != 0;
}

std::string proxy_http_host() {
    ProxySetting s;
    return proxy_read(s, nullptr) ? s.http_host : "";
}

int proxy_http_port() {
    ProxySetting s;
    return proxy_read(s, nullptr) ? s.http_port : 0;
}

bool port_listening(const std::string& host, int port, int timeout_ms) {
    if (port <= 0 || port > 65535) return false;
    static const bool started = [] {
        WSADATA d;
        return WSAStartup(MAKEWORD(2, 2), &d) == 0;
    }();
    if (!started) return false;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res)
        return false;
    bool ok = false;
    for (addrinfo* ai = res; ai && !ok; ai = ai->ai_next) {
        SOCKET s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (s == INVALID_SOCKET) continue;
        u_long nonblocking = 1;
        ioctlsocket(s, FIONBIO, &nonblocking);
        if (connect(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) == 0) {
            ok = true;
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            fd_set w, e;
            FD_ZERO(&w);
            FD_ZERO(&e);
            FD_SET(s, &w);
            FD_SET(s, &e);
            timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
            if (select(0, nullptr, &w, &e, &tv) == 1 && FD_ISSET(s, &w)) ok = true;
        }
        closesocket(s);
    }
    freeaddrinfo(res);
    return ok;
}

}  // namespace platform
