#include "app/platform/app_id.h"

// The Windows headers need windows.h (and winsock2.h before it) first.
// clang-format off
#include <windows.h>
#include <shobjidl.h>
// clang-format on

#include "app/platform/windows/win_text.h"

namespace platform {
// Groups the taskbar button, the tray and notifications under one id.
void register_app_id(const char* id) {
    if (id && *id) SetCurrentProcessExplicitAppUserModelID(win::wide(id).c_str());
}
}  // namespace platform
