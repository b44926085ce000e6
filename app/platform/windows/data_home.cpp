#include "app/platform/data_home.h"

// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include "app/platform/windows/win_text.h"

namespace platform {

bool has_installed_layout() {
    return false;
}

std::string app_data_home() {
    // The wide value: the narrow environment holds a user name outside the code page mangled.
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
    if (n > 1) {
        std::wstring value(n, L'\0');
        const DWORD got = GetEnvironmentVariableW(L"APPDATA", value.data(), n);
        if (got > 0 && got < n) {
            value.resize(got);
            return win::narrow(value);
        }
    }
    wchar_t* known = nullptr;
    std::string out;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known) == S_OK && known)
        out = win::narrow(known);
    CoTaskMemFree(known);
    return out.empty() ? "." : out;
}

}  // namespace platform
