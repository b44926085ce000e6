#pragma once
// Child processes and process inspection (the stand-ins for CreateProcess, netstat, tasklist and
// taskkill). No Qt here: the core is started on one thread and stopped on another.
#include <string>
#include <vector>

namespace platform {

struct Child {
    int pid = -1;
    // Set once the child has been reaped.
    bool exited = false;
    int exit_code = -1;
};

// Starts exe with args (argv[0] is exe), cwd as working folder, standard output and error
// appended to log_path, in a process group of its own, with no window and no inherited
// descriptors. The child gets SIGTERM when the calling process ends, whichever thread calls.
// Returns false and writes the reason into *why on failure.
bool spawn_hidden(const std::string& exe, const std::vector<std::string>& args,
                  const std::string& cwd, const std::string& log_path, Child& out,
                  std::string* why);
// True while the child runs (reaps it when it has exited).
bool child_alive(Child& child);
// SIGTERM, wait up to grace_ms, then SIGKILL; always reaps.
void terminate_child(Child& child, int grace_ms = 5000);
// Exit status after the child ended, -1 when unknown or still running.
int child_exit_code(const Child& child);

// Process ids that hold a TCP socket listening on port (IPv4 or IPv6).
std::vector<int> listening_pids(int port);
// Short name of a process (comm), empty when gone.
std::string process_name(int pid);
// Full command line with arguments separated by blanks, empty when gone.
std::string process_cmdline(int pid);
// The command line as its separate arguments, empty when gone.
std::vector<std::string> process_argv(int pid);
bool kill_process(int pid);
// The full path of this process's executable, empty when unknown.
std::string own_executable();
// This process's id.
int current_pid();
// The id of pid's parent process, -1 when unknown.
int parent_pid(int pid);
// pid runs one of this install's core files (core/ beside the executable, under the names the
// client starts).
bool runs_core_file(int pid);

}  // namespace platform
