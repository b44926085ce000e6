#pragma once
// The platform name that update packages carry in their manifest, and which build this is.
// The one place that tells the two builds apart for updates.

namespace platform {

#ifdef _WIN32
inline constexpr bool WINDOWS_BUILD = true;
#else
inline constexpr bool WINDOWS_BUILD = false;
#endif

// "windows-x64" on Windows builds, "linux-x86_64" otherwise.
inline const char* package_platform() {
    return WINDOWS_BUILD ? "windows-x64" : "linux-x86_64";
}

}  // namespace platform
