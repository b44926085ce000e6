/*
 * Starts hidden child processes, follows them until they end, and answers questions about other
 * processes. spawn_hidden puts a child in the shared job and stores its process handle in
 * g_children. child_alive and terminate_child look that handle up, and reap takes it out, closes
 * it and records the exit code in the Child. The public functions that take a port or a bare pid
 * do not touch g_children, so they also work for processes this program did not start.
 */
#include "app/platform/process.h"

// The Windows headers need windows.h (and winsock2.h before it) first.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <tlhelp32.h>
// clang-format on

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "app/platform/windows/win_text.h"

namespace platform {
namespace {

// Every child of ours sits in one job that ends it when its last handle closes: ours, which
// Windows closes however this process ends (Task Manager, a crash, log-off).
HANDLE the_job() {
    // Set once, on the first call. A failure is remembered as null, so later calls do not try
    // again.
    static HANDLE job = [] {
        HANDLE j = CreateJobObjectW(nullptr, nullptr);
        if (!j) return HANDLE(nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
        info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(j, JobObjectExtendedLimitInformation, &info, sizeof info)) {
            CloseHandle(j);
            return HANDLE(nullptr);
        }
        // A child with a copy of this handle would keep the job open after this process is gone,
        // and nothing would be ended.
        SetHandleInformation(j, HANDLE_FLAG_INHERIT, 0);
        return j;
    }();
    return job;
}

// The process handles of our children by id; the Child record keeps only the id.
std::mutex g_mutex;
// The map owns each handle from spawn_hidden until reap. While a handle is open Windows cannot
// give its pid to another process, so a lookup by pid cannot hit a stranger.
std::map<int, HANDLE> g_children;

HANDLE handle_of(int pid) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_children.find(pid);
    return it == g_children.end() ? nullptr : it->second;
}

// The entry is taken out under the lock, so only the caller that finds it closes the handle; a
// second call finds nothing and leaves child unchanged.
void reap(Child& child) {
    HANDLE h = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_children.find(child.pid);
        if (it == g_children.end()) return;
        h = it->second;
        g_children.erase(it);
    }
    DWORD code = 0;
    child.exited = true;
    // Crash codes turn negative in the cast: 0xC0000005 becomes -1073741819.
    child.exit_code = GetExitCodeProcess(h, &code) ? static_cast<int>(code) : -1;
    CloseHandle(h);
}

std::wstring command_line(const std::string& exe, const std::vector<std::string>& args) {
    std::wstring cmd;
    const std::vector<std::string> all = args.empty() ? std::vector<std::string>{exe} : args;
    for (const auto& a : all) {
        if (!cmd.empty()) cmd += L' ';
        cmd += win::quote_arg(win::wide(a));
    }
    return cmd;
}

std::string last_error_text(const char* what) {
    return std::string(what) + " 失败（错误 " + std::to_string(GetLastError()) + "）";
}

}  // namespace

bool spawn_hidden(const std::string& exe, const std::vector<std::string>& args,
                  const std::string& cwd, const std::string& log_path, Child& out,
                  std::string* why) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Append access without general write access puts each write at the end of the file, so
    // earlier log text is kept. The sharing flags let others read, rename or delete the log while
    // the child holds it.
    win::Handle log(CreateFileW(win::wide(log_path).c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Without a log file the output goes to NUL, so a log that cannot be opened does not stop the
    // start.
    if (!log.ok())
        log.reset(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                              nullptr));
    win::Handle null_in(
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr));
    if (!log.ok() || !null_in.ok()) {
        if (why) *why = last_error_text("打开核心日志");
        return false;
    }

    // Only these two handles reach the child, whatever else is inheritable right now.
    HANDLE handles[] = {log.get(), null_in.get()};
    SIZE_T size = 0;
    // This first call is expected to fail: it only reports the buffer size needed for one
    // attribute.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attr_buf(size);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buf.data());
    const bool have_list = InitializeProcThreadAttributeList(attrs, 1, 0, &size) &&
                           UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                     handles, sizeof handles, nullptr, nullptr);

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    si.StartupInfo.wShowWindow = SW_HIDE;
    si.StartupInfo.hStdInput = null_in.get();
    si.StartupInfo.hStdOutput = log.get();
    si.StartupInfo.hStdError = log.get();
    if (have_list) si.lpAttributeList = attrs;

    std::wstring cmd = command_line(exe, args);
    const std::wstring wexe = win::wide(exe), wcwd = win::wide(cwd);
    PROCESS_INFORMATION pi{};
    DWORD flags =
        CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP;
    if (have_list) flags |= EXTENDED_STARTUPINFO_PRESENT;
    // Inheritance has to be on even with a handle list, which only narrows what is inherited.
    const BOOL ok = CreateProcessW(wexe.c_str(), cmd.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                   wcwd.empty() ? nullptr : wcwd.c_str(), &si.StartupInfo, &pi);
    // The list holds a pointer to handles, not a copy, so both have to live until the child is
    // created.
    if (have_list) DeleteProcThreadAttributeList(attrs);
    if (!ok) {
        if (why) *why = last_error_text("启动核心");
        return false;
    }
    // In the job before it runs a single instruction: it cannot escape by starting children.
    if (HANDLE job = the_job()) AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_children[static_cast<int>(pi.dwProcessId)] = pi.hProcess;
    }
    out = Child{};
    out.pid = static_cast<int>(pi.dwProcessId);
    return true;
}

bool child_alive(Child& child) {
    if (child.exited || child.pid <= 0) return false;
    HANDLE h = handle_of(child.pid);
    if (!h) return false;
    // A zero wait only polls. The exit code could not tell, as a child may itself exit with 259,
    // the value Windows reports for a running one.
    if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) return true;
    reap(child);
    return false;
}

// The core has no quit message it listens for on Windows: a console control event needs a
// console, and it runs without one. So the grace is for a child that is exiting already.
void terminate_child(Child& child, int grace_ms) {
    if (child.exited || child.pid <= 0) return;
    HANDLE h = handle_of(child.pid);
    if (!h) return;
    if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) {
        TerminateProcess(h, 1);
        // TerminateProcess can return before the child is gone. The wait allows at least a second:
        // grace_ms 0 gives 1000, 3000 stays 3000.
        WaitForSingleObject(h, static_cast<DWORD>(std::max(grace_ms, 1000)));
    }
    reap(child);
}

// -1 also means not reaped yet: child_alive or terminate_child has to notice the end first.
int child_exit_code(const Child& child) {
    return child.exited ? child.exit_code : -1;
}

// Returns each pid once, in ascending order, even when it listens on both IPv4 and IPv6. A family
// whose table cannot be read is skipped.
std::vector<int> listening_pids(int port) {
    std::set<int> pids;
    for (ULONG family : {AF_INET, AF_INET6}) {
        ULONG size = 0;
        GetExtendedTcpTable(nullptr, &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
        // The table can grow between the two calls, so the buffer gets some spare room.
        std::vector<char> buf(size + 4096);
        size = static_cast<ULONG>(buf.size());
        if (GetExtendedTcpTable(buf.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER,
                                0) != NO_ERROR)
            continue;
        // Ports are in network byte order in the low 16 bits: 8080 is 0x1F90 and reads as 0x901F
        // here, which ntohs turns back.
        if (family == AF_INET) {
            auto* t = reinterpret_cast<MIB_TCPTABLE_OWNER_PID*>(buf.data());
            for (DWORD i = 0; i < t->dwNumEntries; ++i)
                if (ntohs(static_cast<u_short>(t->table[i].dwLocalPort)) == port)
                    pids.insert(static_cast<int>(t->table[i].dwOwningPid));
        } else {
            auto* t = reinterpret_cast<MIB_TCP6TABLE_OWNER_PID*>(buf.data());
            for (DWORD i = 0; i < t->dwNumEntries; ++i)
                if (ntohs(static_cast<u_short>(t->table[i].dwLocalPort)) == port)
                    pids.insert(static_cast<int>(t->table[i].dwOwningPid));
        }
    }
    pids.erase(0);
    return {pids.begin(), pids.end()};
}

std::string process_name(int pid) {
    if (pid <= 0) return {};
    win::Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap.ok()) return {};
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap.get(), &e); more; more = Process32NextW(snap.get(), &e))
        if (static_cast<int>(e.th32ProcessID) == pid) return win::narrow(e.szExeFile);
    return {};
}

// Another process's arguments are not readable without reading its memory; its executable is
// what the callers judge it by.
std::string process_cmdline(int pid) {
    return pid > 0 ? win::narrow(win::exe_of(static_cast<DWORD>(pid))) : std::string();
}

std::vector<std::string> process_argv(int pid) {
    const std::string exe = process_cmdline(pid);
    if (exe.empty()) return {};
    return {exe};
}

// True means the termination was accepted; the process may still be going when the two-second wait
// runs out.
bool kill_process(int pid) {
    if (pid <= 0) return false;
    win::Handle h(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    if (!h.ok() || !TerminateProcess(h.get(), 1)) return false;
    WaitForSingleObject(h.get(), 2000);
    return true;
}

std::string own_executable() {
    return win::narrow(win::own_exe());
}

int current_pid() {
    return static_cast<int>(GetCurrentProcessId());
}

// Gives the parent recorded at creation, which may have ended since and left its pid to another
// process. -1 means no snapshot or no such pid in it.
int parent_pid(int pid) {
    win::Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap.ok()) return -1;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snap.get(), &entry); more;
         more = Process32NextW(snap.get(), &entry))
        if (entry.th32ProcessID == static_cast<DWORD>(pid))
            return static_cast<int>(entry.th32ParentProcessID);
    return -1;
}

}  // namespace platform
