#include "app/platform/console.h"

namespace platform {

void binary_stdio() {}

}  // namespace platform
