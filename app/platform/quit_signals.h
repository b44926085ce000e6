#pragma once
// SIGTERM, SIGINT and SIGHUP (a log-out, a service stop, a closed terminal) as a readable
// descriptor, so that the event loop handles them like the user's own quit.
namespace platform {

// Installs the handlers once and returns the read end of a self-pipe: each signal that arrives
// becomes one byte holding its number. -1 when the pipe cannot be made.
int quit_signal_fd();
// The next signal number waiting on that descriptor, -1 when none is (it never blocks).
int take_quit_signal(int fd);
// The name of a signal number for the log ("SIGTERM").
const char* signal_name(int sig);

}  // namespace platform
