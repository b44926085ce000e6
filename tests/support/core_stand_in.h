#pragma once
// The core stand-in placed where the client looks for its core, in a private program folder
// under the test's temporary root (<app>/core/mihomo[.exe], with <app>/runtime beside it). The
// client is pointed at that folder, so a real core beside the built executable is never touched.
#include <string>

namespace testenv {

// The private program folder; the client's app_dir() answers it once the stand-in is installed.
std::string app_dir();
std::string core_stand_in_path();
std::string core_runtime_dir();
// Copies sim/core_sim.py into place (atomically, so a running core is never half-written; on
// Windows the launcher bin/quillvane-core-launcher.exe, with the stand-in beside it) and
// puts an empty geoip.metadb into the runtime folder, or removes it when geoip is false.
void install_core_stand_in(bool geoip = true);

}  // namespace testenv
