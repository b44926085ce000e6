#include "app/platform/user.h"

#include <unistd.h>

namespace platform {

std::string user_key() {
    return std::to_string(static_cast<unsigned long long>(::getuid()));
}

}  // namespace platform
