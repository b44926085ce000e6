#include "app/platform/console.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace platform {

void binary_stdio() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace platform
