#include "app/platform/memory.h"

#include <malloc.h>
#include <windows.h>

namespace platform {
// The CRT heap gives whole free regions back when asked to compact.
void release_free_memory() {
    _heapmin();
    HeapCompact(GetProcessHeap(), 0);
}
}  // namespace platform
