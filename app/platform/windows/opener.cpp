#include "app/platform/opener.h"

// The Windows headers need windows.h (and winsock2.h before it) first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "app/platform/windows/win_text.h"

namespace platform {

// Web pages only: any other scheme (file:, a program path, a custom handler) could start a
// program, so it is refused here too, whatever the caller checked.
bool launch_opener(const std::string& url, std::string* why) {
    auto starts = [&](const char* p) {
        const size_t n = std::char_traits<char>::length(p);
        if (url.size() <= n) return false;
        for (size_t i = 0; i < n; ++i)
            if (static_cast<char>(std::tolower(static_cast<unsigned char>(url[i]))) != p[i])
                return false;
        return true;
    };
    if (!starts("http://") && !starts("https://")) {
        if (why) *why = "只能打开 http 或 https 地址";
        return false;
    }
    const auto rc = reinterpret_cast<intptr_t>(
        ShellExecuteW(nullptr, L"open", win::wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (rc <= 32) {
        if (why) *why = "ShellExecute 失败（" + std::to_string(rc) + "）";
        return false;
    }
    return true;
}

}  // namespace platform
