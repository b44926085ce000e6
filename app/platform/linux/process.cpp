#include "app/platform/process.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

extern char** environ;

namespace platform {
namespace {

void reap_status(Child& child, int status) {
    child.exited = true;
    if (WIFEXITED(status))
        child.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        child.exit_code = 128 + WTERMSIG(status);
    else
        child.exit_code = -1;
}

std::string read_small_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Socket inodes of the LISTEN entries (state 0A) bound to port in one /proc/net/tcp* table.
void collect_listen_inodes(const std::string& table, int port, std::set<unsigned long>& inodes) {
    std::ifstream in(table);
    if (!in) return;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >>
              timeout >> inode))
            continue;
        if (state != "0A") continue;
        auto colon = local.rfind(':');
        if (colon == std::string::npos) continue;
        unsigned long p = std::strtoul(local.c_str() + colon + 1, nullptr, 16);
        if (static_cast<int>(p) != port) continue;
        unsigned long ino = std::strtoul(inode.c_str(), nullptr, 10);
        if (ino != 0) inodes.insert(ino);
    }
}

bool all_digits(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

}  // namespace

bool spawn_hidden(const std::string& exe, const std::vector<std::string>& args,
                  const std::string& cwd, const std::string& log_path, Child& out,
                  std::string* why) {
    out = Child{};
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);

    const std::string log = log_path.empty() ? "/dev/null" : log_path;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors the caller opened without close-on-exec (log files, sockets) stay ours.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

    // A group of its own so that terminating reaches whatever the core starts; signal mask and
    // dispositions reset because the caller may be a thread that blocks signals.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv_s = args;
    if (argv_s.empty()) argv_s.push_back(exe);
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (why) *why = exe + ": " + std::strerror(rc);
        return false;
    }
    out.pid = pid;
    return true;
}

bool child_alive(Child& child) {
    if (child.pid <= 0 || child.exited) return false;
    int status = 0;
    pid_t r = ::waitpid(child.pid, &status, WNOHANG);
    if (r == 0) return true;
    if (r == child.pid)
        reap_status(child, status);
    else
        child.exited = true;  // not our child any more (reaped elsewhere)
    return false;
}

void terminate_child(Child& child, int grace_ms) {
    if (child.pid <= 0 || !child_alive(child)) return;
    if (::kill(-child.pid, SIGTERM) != 0) ::kill(child.pid, SIGTERM);
    const int step_ms = 20;
    for (int waited = 0; waited < grace_ms; waited += step_ms) {
        if (!child_alive(child)) return;
        ::usleep(step_ms * 1000);
    }
    if (!child_alive(child)) return;
    if (::kill(-child.pid, SIGKILL) != 0) ::kill(child.pid, SIGKILL);
    int status = 0;
    while (true) {
        pid_t r = ::waitpid(child.pid, &status, 0);
        if (r == child.pid) {
            reap_status(child, status);
            return;
        }
        if (r < 0 && errno != EINTR) {
            child.exited = true;
            return;
        }
    }
}

int child_exit_code(const Child& child) {
    return child.exited ? child.exit_code : -1;
}

std::vector<int> listening_pids(int port) {
    std::set<unsigned long> inodes;
    collect_listen_inodes("/proc/net/tcp", port, inodes);
    collect_listen_inodes("/proc/net/tcp6", port, inodes);
    std::set<int> pids;
    if (inodes.empty()) return {};
    DIR* proc = ::opendir("/proc");
    if (!proc) return {};
    while (dirent* e = ::readdir(proc)) {
        if (!all_digits(e->d_name)) continue;
        const std::string fd_dir = std::string("/proc/") + e->d_name + "/fd";
        DIR* fds = ::opendir(fd_dir.c_str());
        if (!fds) continue;  // another user's process, or gone
        while (dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            char target[128];
            const std::string link = fd_dir + "/" + f->d_name;
            ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = '\0';
            unsigned long ino = 0;
            if (std::sscanf(target, "socket:[%lu]", &ino) == 1 && inodes.count(ino)) {
                pids.insert(std::atoi(e->d_name));
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return {pids.begin(), pids.end()};
}

std::string process_name(int pid) {
    if (pid <= 0) return {};
    std::string s = read_small_file("/proc/" + std::to_string(pid) + "/comm");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

std::string process_cmdline(int pid) {
    if (pid <= 0) return {};
    std::string s = read_small_file("/proc/" + std::to_string(pid) + "/cmdline");
    while (!s.empty() && s.back() == '\0') s.pop_back();
    std::replace(s.begin(), s.end(), '\0', ' ');
    return s;
}

std::vector<std::string> process_argv(int pid) {
    std::vector<std::string> out;
    if (pid <= 0) return out;
    const std::string s = read_small_file("/proc/" + std::to_string(pid) + "/cmdline");
    std::string cur;
    for (char c : s) {
        if (c == '\0') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

bool kill_process(int pid) {
    return pid > 0 && ::kill(pid, SIGKILL) == 0;
}

}  // namespace platform
