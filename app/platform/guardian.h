#pragma once
// The guardian: a small process forked from the client at its very start that outlives it by
// a moment. The client tells it which core runs and whether the system proxy is ours; when the
// client is gone by any means (kill -9, the OOM killer, a crash, a logout) its end of the
// channel closes, and the guardian switches the system proxy off (only while it still points
// at our port), ends the core (SIGTERM, SIGKILL after 2 s) and exits.
#include <string>

namespace platform {

// Forks the guardian. Call before any thread exists (first thing in main): the guardian runs
// ordinary code after the fork. Lines it logs are appended to log_path, a failure to start it
// too. False when no guardian could be started.
bool start_guardian(const std::string& log_path);
// True while the guardian start_guardian started still listens.
bool guardian_running();
// True once start_guardian was called in this process, whatever came of it: such a client
// starts no core unless guardian_running().
bool guardian_expected();
// Process id of the guardian, -1 when none.
int guardian_pid();

// What the guardian cleans up. Each call is one message; all are no-ops without a guardian and
// safe from any thread.
void guardian_watch_core(int pid, const std::string& profile_path);
void guardian_forget_core();
void guardian_watch_proxy(int port);
void guardian_forget_proxy();

}  // namespace platform
