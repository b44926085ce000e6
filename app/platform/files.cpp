// What files.h says alike on every system, on top of each system's own forms.
#include "app/platform/files.h"

namespace platform {

bool replace_file(const std::string& path, std::string_view bytes, std::string* why) {
    return replace_file(
        path, [bytes](const Put& put) { return put(bytes); }, why);
}

}  // namespace platform
