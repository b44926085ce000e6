#pragma once
// Where the client keeps its files. Installed (the executable in <prefix>/bin beside
// <prefix>/lib/quillvane, Linux only): the desktop's XDG folders. Portable (every Windows
// client; a file named "portable" beside the executable, a build tree, or no private folder):
// the data folder and runtime/ as always.
#include <string>
#include <vector>

namespace app_paths {

struct Layout {
    bool portable = true;
    // Shipped read-only files: core/, assets/, defaults.json.
    std::string private_dir;
    // Folders searched for core/<name> and geoip.metadb, in order.
    std::vector<std::string> core_dirs;
    // settings.json, the system proxy memory, update downloads.
    std::string config_dir;
    // client.log.
    std::string state_dir;
    // profile.yaml, mihomo.log, providers/ and the core's other state; empty when portable
    // (then it is the runtime folder beside the core).
    std::string runtime_dir;
    // The data folder of a portable client ($APPDATA/Quillvane or ~/Quillvane;
    // %APPDATA%\Quillvane on Windows), which an installed client adopts once.
    std::string legacy_dir;
};

// The marker file that keeps a client portable.
inline const char* const PORTABLE_MARKER = "portable";

// The layout for an executable in exe_dir, from the current environment.
Layout layout_for(const std::string& exe_dir);
// layout_for(utils::app_dir()).
Layout current();

// Creates dir (and its parents) and makes it private to the user (0700). False on failure.
bool make_private_dir(const std::string& dir);

// Moves settings.json, the system proxy memory and client.log of legacy_dir into the installed
// folders when the installed client has no settings yet. Returns true when it moved anything.
bool adopt_legacy(const Layout& layout);

}  // namespace app_paths
