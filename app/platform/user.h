#pragma once
// Who runs this process, as a short text that tells users of one machine apart (the user id on
// Linux, the account's SID on Windows). No Qt here.
#include <string>

namespace platform {

std::string user_key();

}  // namespace platform
