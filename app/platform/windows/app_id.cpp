#include "app/platform/app_id.h"

#include <shobjidl.h>
#include <windows.h>

#include "app/platform/windows/win_text.h"

namespace platform {
// Groups the taskbar button, the tray and notifications under one id.
void register_app_id(const char* id) {
    if (id && *id) SetCurrentProcessExplicitAppUserModelID(win::wide(id).c_str());
}
}  // namespace platform
