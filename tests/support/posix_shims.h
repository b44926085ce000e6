#pragma once
// The few POSIX calls the tests make that MinGW's C runtime spells otherwise; the Windows build
// of the tests includes this first in every file.
#ifdef _WIN32
#include <stdlib.h>
#include <time.h>
#include <unistd.h>  // MinGW's: usleep, close, read, write

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name)) return 0;
    return _putenv_s(name, value);
}
// An empty value removes the variable on Windows.
inline int unsetenv(const char* name) {
    return _putenv_s(name, "");
}
#ifndef localtime_r
inline struct tm* localtime_r(const time_t* t, struct tm* out) {
    return localtime_s(out, t) == 0 ? out : nullptr;
}
#endif
#endif
