#pragma once
// "Is it ours?": the one place that decides whether the system proxy and a core process belong
// to this client, for the start-up repair, the guardian and the command-line repair. A process
// or a proxy that is not ours is never touched.
//
// The core record is runtime/mihomo.pid: the core's process id on the first line, the id of
// the client that started it on the second and the core executable it started on the third.
// It exists while a core of ours runs.
#include <string>

namespace platform {

// The system proxy is switched on and points at 127.0.0.1:port.
bool proxy_points_at(int port);

struct CoreRecord {
    int core_pid = -1;
    int owner_pid = -1;
    std::string core_exe;  // empty in a record that names none: then no process is ours
};
std::string core_record_path(const std::string& runtime_dir);
// Written with mode 0600, replacing an earlier one.
bool write_core_record(const std::string& runtime_dir, const CoreRecord& record);
// False when there is no readable record.
bool read_core_record(const std::string& runtime_dir, CoreRecord& out);
void remove_core_record(const std::string& runtime_dir);

// pid runs, is not a zombie, runs core_exe (its executable is that file; a script core runs
// under its interpreter with the script as an argument) and names profile_path as an argument.
// A reused process id, say a pager showing the profile, is not ours. core_exe is the file the
// core was started from (the record's); on Linux an empty one makes nothing ours, on Windows,
// which cannot read another process's arguments, any core file of the install counts then.
bool is_core_of_ours(int pid, const std::string& profile_path, const std::string& core_exe);
// The process id of the core the record in runtime_dir names, when it still runs and is ours
// (the record's executable, its profile runtime_dir/profile.yaml); -1 otherwise.
int running_core_of_ours(const std::string& runtime_dir);
// pid runs the same executable as this process (another client of this install).
bool is_client_process(int pid);

// SIGTERM to pid's process group (pid alone when it leads none), SIGKILL after grace_ms when
// it still runs. For processes that are not our children: waits for them to vanish.
void end_process(int pid, int grace_ms);

}  // namespace platform
