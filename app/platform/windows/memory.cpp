#include "app/platform/memory.h"

// The Windows headers need windows.h (and winsock2.h before it) first.
// clang-format off
#include <windows.h>
#include <malloc.h>
// clang-format on

namespace platform {
// The CRT heap gives whole free regions back when asked to compact.
void release_free_memory() {
    _heapmin();
    HeapCompact(GetProcessHeap(), 0);
}
}  // namespace platform
