#pragma once
// One panel stand-in for the whole test program, with discovery pointed at it.
#include <memory>
#include <string>

#include "app/json.h"
#include "tests/support/testenv.h"

namespace panel {

// Starts the stand-in on first use; later calls reset its switches and data.
const std::string& origin();
// Sets one switch of the stand-in (see sim/panel_sim.py).
void set_switch(const std::string& name, const Json& value);
void reset();
// The built-in addresses pointed at the stand-in; manual lines are two closed local ports.
Json overrides();

}  // namespace panel
