#include "app/platform/app_id.h"

namespace platform {
// On Linux the desktop file name set by the UI layer groups the windows; nothing to register here.
void register_app_id(const char*) {}
}  // namespace platform
