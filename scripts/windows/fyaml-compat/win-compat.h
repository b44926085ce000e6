/* Forced into every libfyaml source when cross-building for Windows: the few POSIX pieces the
 * library touches, none of which the client's string-in, string-out use needs to really work. */
#ifndef QUILLVANE_FYAML_WIN_COMPAT_H
#define QUILLVANE_FYAML_WIN_COMPAT_H
#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

/* Files are bytes: no newline translation. */
#undef O_RDONLY
#define O_RDONLY (_O_RDONLY | _O_BINARY)

#ifndef _SC_PAGESIZE
#define _SC_PAGESIZE 30
#endif
#define sysconf(name) ((long)4096)

static inline int fy_win_vasprintf(char** out, const char* fmt, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    int n = vsnprintf(NULL, 0, fmt, copy);
    va_end(copy);
    if (n < 0) return -1;
    *out = (char*)malloc((size_t)n + 1);
    if (!*out) return -1;
    return vsnprintf(*out, (size_t)n + 1, fmt, ap);
}
static inline int fy_win_asprintf(char** out, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = fy_win_vasprintf(out, fmt, ap);
    va_end(ap);
    return n;
}
#define vasprintf fy_win_vasprintf
#define asprintf fy_win_asprintf
#endif
