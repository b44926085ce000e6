#include "app/platform/guardian.h"

#include "app/platform/guardian_protocol.h"

// The Windows headers need windows.h (and winsock2.h before it) first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/platform/ownership.h"
#include "app/platform/system_proxy.h"
#include "app/platform/windows/win_text.h"

// Windows has no fork: the guardian is this executable started again with a marker argument,
// a pipe from the client on its standard input and an inherited handle of the client process.
// start_guardian, called first thing in main, turns that second process into the guardian.
// The core needs no guardian here (the job object ends it with the client); the guardian still
// ends it when it runs, for a client started outside a job-capable system.

namespace platform {
namespace {

constexpr int CORE_GRACE_MS = 2000;
const wchar_t MARKER[] = L"--quillvane-guardian";

std::atomic<HANDLE> g_channel{nullptr};
std::atomic<int> g_pid{-1};
std::atomic<bool> g_expected{false};
std::mutex g_send_mutex;

void log_line(const std::string& path, const std::string& message) {
    if (path.empty()) return;
    char stamp[16];
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_s(&tm, &t);
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &tm);
    const std::string line = std::string(stamp) + " [core] " + message + "\n";
    win::Handle f(CreateFileW(win::wide(path).c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f.ok()) return;
    DWORD written = 0;
    WriteFile(f.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

using guardian_protocol::take_message;
using guardian_protocol::Watched;

// Reads what the pipe holds now; false once the client's end is closed.
bool drain(HANDLE in, std::string& pending, Watched& w) {
    while (true) {
        DWORD avail = 0;
        if (!PeekNamedPipe(in, nullptr, 0, nullptr, &avail, nullptr)) return false;
        if (avail == 0) return true;
        std::vector<char> buf(avail);
        DWORD got = 0;
        if (!ReadFile(in, buf.data(), avail, &got, nullptr) || got == 0) return false;
        pending.append(buf.data(), got);
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            take_message(w, pending.substr(0, nl));
            pending.erase(0, nl + 1);
        }
    }
}

[[noreturn]] void guard(HANDLE client, HANDLE in, const std::string& log_path) {
    Watched w;
    std::string pending;
    // The pipe's end, or the client's handle signalled: either means the client is gone.
    while (drain(in, pending, w) && WaitForSingleObject(client, 100) == WAIT_TIMEOUT) {
    }
    drain(in, pending, w);

    // The network first: the user's programs must not keep pointing at a port nobody serves.
    if (w.proxy_port > 0 && proxy_points_at(w.proxy_port)) {
        std::string why;
        if (proxy_disable(&why))
            log_line(log_path, "客户端已退出，守护进程已关闭系统代理");
        else
            log_line(log_path, "守护进程无法关闭系统代理：" + why);
    }
    if (w.core_pid > 0) {
        // The record names the executable the client started for this core.
        CoreRecord r;
        const std::string runtime = std::filesystem::u8path(w.profile).parent_path().u8string();
        const bool recorded = read_core_record(runtime, r) && r.core_pid == w.core_pid;
        if (recorded && is_core_of_ours(w.core_pid, w.profile, r.core_exe)) {
            end_process(w.core_pid, CORE_GRACE_MS);
            log_line(log_path,
                     "客户端已退出，守护进程已结束核心 PID=" + std::to_string(w.core_pid));
        }
        if (recorded) remove_core_record(runtime);
    }
    ExitProcess(0);
}

// "<exe> --quillvane-guardian <client handle> <log path>": in the guardian process this never
// returns.
void become_guardian_if_asked() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return;
    if (argc == 4 && std::wstring(argv[1]) == MARKER) {
        HANDLE client =
            reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::wcstoull(argv[2], nullptr, 10)));
        std::string log_path = win::narrow(argv[3]);
        if (log_path == "-") log_path.clear();
        LocalFree(argv);
        guard(client, GetStdHandle(STD_INPUT_HANDLE), log_path);
    }
    LocalFree(argv);
}

}  // namespace

bool start_guardian(const std::string& log_path) {
    become_guardian_if_asked();
    g_expected = true;
    if (g_channel.load()) return true;

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
    SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                         SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
        CloseHandle(read_end);
        CloseHandle(write_end);
        return false;
    }
    win::Handle null_out(
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));

    HANDLE handles[] = {read_end, self, null_out.get()};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attr_buf(size);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buf.data());
    const bool have_list = null_out.ok() && InitializeProcThreadAttributeList(attrs, 1, 0, &size) &&
                           UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                     handles, sizeof handles, nullptr, nullptr);
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
    si.StartupInfo.hStdInput = read_end;
    si.StartupInfo.hStdOutput = null_out.get();
    si.StartupInfo.hStdError = null_out.get();
    if (have_list) si.lpAttributeList = attrs;

    const std::wstring exe = win::own_exe();
    std::wstring cmd = win::quote_arg(exe) + L" " + MARKER + L" " +
                       std::to_wstring(reinterpret_cast<uintptr_t>(self)) + L" " +
                       win::quote_arg(win::wide(log_path.empty() ? "-" : log_path));
    PROCESS_INFORMATION pi{};
    DWORD flags = CREATE_NO_WINDOW | (have_list ? EXTENDED_STARTUPINFO_PRESENT : 0);
    // Out of any job the client runs in, so that closing that job leaves the guardian to clean up.
    BOOL ok =
        CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE,
                       flags | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &si.StartupInfo, &pi);
    if (!ok)
        ok = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, flags, nullptr,
                            nullptr, &si.StartupInfo, &pi);
    if (have_list) DeleteProcThreadAttributeList(attrs);
    CloseHandle(read_end);
    CloseHandle(self);
    if (!ok) {
        CloseHandle(write_end);
        return false;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    g_channel = write_end;
    g_pid = static_cast<int>(pi.dwProcessId);
    return true;
}

bool guardian_running() {
    return g_channel.load() != nullptr;
}

bool guardian_expected() {
    return g_expected.load();
}

int guardian_pid() {
    return g_pid.load();
}

void guardian_protocol::send(const std::string& msg) {
    HANDLE h = g_channel.load();
    if (!h) return;
    const std::string line = msg + "\n";
    std::lock_guard<std::mutex> lock(g_send_mutex);
    DWORD written = 0;
    WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace platform
