#pragma once
// Broken-down local time of a moment, safe to call from any thread. No Qt here.
#include <ctime>

namespace platform {

// The local calendar time of t into out; false when t cannot be represented.
bool local_time(std::time_t t, std::tm& out);

}  // namespace platform
