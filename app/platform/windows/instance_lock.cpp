#include "app/platform/instance_lock.h"

// The Windows headers need windows.h (and winsock2.h before it) first.
// clang-format off
#include <windows.h>
// clang-format on

#include "app/platform/windows/win_text.h"

namespace platform {

// The file opened without sharing is the lock; Windows closes the handle however the process
// ends. The handle is kept for the life of the process and its value returned as the token.
int try_lock_file(const std::string& path) {
    HANDLE h = CreateFileW(win::wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION ? LOCK_HELD_ELSEWHERE
                                                                             : LOCK_UNAVAILABLE;
    }
    return static_cast<int>(reinterpret_cast<intptr_t>(h) & 0x7fffffff);
}

}  // namespace platform
