/*
 * Lets a test take a snapshot of four proxy values with read(), put one in place with write() and
 * compare two with ==. Only the registry is touched, and each function closes the key it opened.
 */
#pragma once
// The per-user WinINet proxy values, read and written in the registry directly, beside the
// client's own code for them.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <string>

namespace inet {

inline const wchar_t* KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

struct Values {
    DWORD enable = 0;
    std::wstring server, override_list, pac;
    bool operator==(const Values& o) const {
        return enable == o.enable && server == o.server && override_list == o.override_list &&
               pac == o.pac;
    }
};

// A missing value, one of another type or one too long for the buffer all give an empty string.
// The size passed is in bytes, not characters.
inline std::wstring text(HKEY key, const wchar_t* name) {
    wchar_t buf[2048];
    DWORD size = sizeof buf;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return {};
    return buf;
}

// If the key cannot be opened, the result is a default Values: proxy off, all texts empty.
inline Values read() {
    Values v;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return v;
    DWORD size = sizeof v.enable;
    RegGetValueW(key, nullptr, L"ProxyEnable", RRF_RT_REG_DWORD, nullptr, &v.enable, &size);
    v.server = text(key, L"ProxyServer");
    v.override_list = text(key, L"ProxyOverride");
    v.pac = text(key, L"AutoConfigURL");
    RegCloseKey(key);
    return v;
}

inline void write(const Values& v) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, KEY, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.enable),
                   sizeof v.enable);
    // Empty texts are stored, not deleted, and read back equal. The byte count includes the
    // terminator: two characters take 6 bytes.
    auto set = [&](const wchar_t* name, const std::wstring& value) {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(wchar_t)));
    };
    set(L"ProxyServer", v.server);
    set(L"ProxyOverride", v.override_list);
    set(L"AutoConfigURL", v.pac);
    RegCloseKey(key);
}

// Cuts each unit to one char, so only ASCII text survives unchanged.
inline std::string narrow(const std::wstring& w) {
    return std::string(w.begin(), w.end());
}

}  // namespace inet
