#pragma once
// What the client tells its guardian, one message at a time: the core it runs and the proxy
// port it holds. Both platforms' guardians speak it; each carries the messages its own way.
#include <string>

namespace platform::guardian_protocol {

struct Watched {
    int core_pid = -1;
    std::string profile;
    int proxy_port = 0;
};

// Applies one message to what the guardian watches; anything else is ignored.
void take_message(Watched& w, const std::string& msg);

// Hands one message to the running guardian (nothing when none runs); per platform.
void send(const std::string& msg);

}  // namespace platform::guardian_protocol
