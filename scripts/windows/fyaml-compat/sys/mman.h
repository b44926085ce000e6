#pragma once
/* No mapping on Windows: every caller falls back to reading. */
#include <stddef.h>
#define PROT_READ 1
#define MAP_PRIVATE 2
#define MAP_FAILED ((void*)-1)
static inline void* mmap(void* a, size_t l, int p, int f, int fd, long o) {
    (void)a, (void)l, (void)p, (void)f, (void)fd, (void)o;
    return MAP_FAILED;
}
static inline int munmap(void* a, size_t l) {
    (void)a, (void)l;
    return 0;
}
