#pragma once

namespace platform {
// Registers the application id with the shell; failures are ignored.
void register_app_id(const char* id);
}  // namespace platform
