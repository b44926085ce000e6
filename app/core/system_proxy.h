#pragma once
// The system proxy switch: points the desktop's proxy at the core's mixed port and back off.
#include <string>

#include "app/config.h"

class WindowsProxy {
  public:
    // Throws std::runtime_error when the setting cannot be written.
    static void enable(int port = config::MIXED_PORT);
    static void disable();
    static bool is_enabled();
};

// True when something accepts a TCP connection on host:port within 0.5 s.
bool is_port_listening(int port, const std::string& host = "127.0.0.1");
