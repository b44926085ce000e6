#pragma once
// Where this system keeps a per-user program's files. No Qt here.
#include <string>

namespace platform {

// Whether a client can be installed apart from its data: the executable in <prefix>/bin beside
// <prefix>/lib/quillvane, its data in the desktop's XDG folders (Linux). A Windows client keeps
// its files beside quillvane.exe and its data under %APPDATA%, wherever it sits.
bool has_installed_layout();

// The folder that holds the data folder of a client kept in its own folder, in UTF-8: $APPDATA,
// else the home folder (else ".") on Linux; %APPDATA%, else the profile's roaming application
// data folder, on Windows.
std::string app_data_home();

}  // namespace platform
