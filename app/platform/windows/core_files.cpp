// The Windows headers need windows.h (and winsock2.h before it) first.
// clang-format off
#include <windows.h>
// clang-format on

#include "app/platform/process.h"
#include "app/platform/windows/win_text.h"

namespace platform {

// The core files of this install: core\ beside the executable, under the names the client
// starts (the Linux names plus ".exe").
bool runs_core_file(int pid) {
    if (pid <= 0) return false;
    const std::wstring exe = win::exe_of(static_cast<DWORD>(pid));
    if (exe.empty()) return false;
    const std::wstring dir = win::own_dir() + L"\\core\\";
    for (const wchar_t* name : {L"mihomo.exe", L"mihomo-windows-amd64.exe", L"clash.exe"})
        if (win::same_path(exe, dir + name)) return true;
    return false;
}

}  // namespace platform
