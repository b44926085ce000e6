#pragma once
// The real client (bin/quillvane-test-client.exe) as a separate Windows process, and what it
// leaves behind: the per-user Internet Settings in the registry, the core, the exit status.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/windows/win_text.h"

namespace winclient {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

class Client {
  public:
    // The environment (APPDATA and the rest from testenv::isolate) is inherited.
    explicit Client(const std::vector<std::string>& args) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE write_end = nullptr;
        if (!CreatePipe(&out_, &write_end, &inherit, 0)) return;
        SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
        std::wstring cmd;
        for (const auto& a : args)
            cmd += (cmd.empty() ? L"" : L" ") + platform::win::quote_arg(platform::win::wide(a));
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = write_end;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        si.hStdInput = nullptr;
        PROCESS_INFORMATION pi{};
        if (CreateProcessW(platform::win::wide(args[0]).c_str(), cmd.data(), nullptr, nullptr, TRUE,
                           0, nullptr, nullptr, &si, &pi)) {
            process_ = pi.hProcess;
            pid_ = int(pi.dwProcessId);
            CloseHandle(pi.hThread);
        }
        CloseHandle(write_end);
    }
    ~Client() {
        if (process_) {
            if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process_, 1);
                WaitForSingleObject(process_, 5000);
            }
            CloseHandle(process_);
        }
        if (out_) CloseHandle(out_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    int pid() const { return pid_; }
    bool started() const { return process_ != nullptr; }

    // The first line of output that starts with prefix, within timeout_s; empty when none.
    std::string wait_line(const std::string& prefix, double timeout_s) {
        const auto start = Clock::now();
        while (seconds_since(start) < timeout_s) {
            for (auto nl = buffer_.find('\n'); nl != std::string::npos; nl = buffer_.find('\n')) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.rfind(prefix, 0) == 0) return line;
            }
            DWORD avail = 0;
            if (!PeekNamedPipe(out_, nullptr, 0, nullptr, &avail, nullptr)) return {};
            if (avail == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            char buf[512];
            DWORD n = 0;
            if (!ReadFile(out_, buf, sizeof buf, &n, nullptr) || n == 0) return {};
            buffer_.append(buf, n);
        }
        return {};
    }

    // What Task Manager's "End task" does: no message, no clean-up of its own.
    bool kill() { return process_ && TerminateProcess(process_, 1); }

    // The exit code when the client ended within timeout_s; -1 else.
    int wait_exit(double timeout_s) {
        if (!process_ || WaitForSingleObject(process_, DWORD(timeout_s * 1000)) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return int(code);
    }

  private:
    HANDLE process_ = nullptr;
    HANDLE out_ = nullptr;
    int pid_ = -1;
    std::string buffer_;
};

// Gone, or ended with nobody holding it open any more.
inline bool process_gone(int pid) {
    if (pid <= 0) return true;
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!h) return true;
    const bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

// Something accepts connections on 127.0.0.1:port.
inline bool port_open(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(u_short(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    closesocket(s);
    return ok;
}

}  // namespace winclient
