#pragma once
// The core stand-in placed where the client looks for its core: <bin>/core/mihomo, with the
// runtime folder beside it.
#include <string>

namespace testenv {

std::string core_stand_in_path();
std::string core_runtime_dir();
// Copies sim/core_sim.py into place (atomically, so a running core is never half-written) and
// puts an empty geoip.metadb into the runtime folder, or removes it when geoip is false.
void install_core_stand_in(bool geoip = true);

}  // namespace testenv
