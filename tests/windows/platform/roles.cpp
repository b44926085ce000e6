#include "roles.h"

// The Windows headers need windows.h (and winsock2.h before it) first.
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/platform/guardian.h"
#include "app/platform/ownership.h"
#include "app/platform/process.h"
#include "app/platform/quit_signals.h"
#include "app/platform/system_proxy.h"
#include "app/platform/windows/win_text.h"

namespace fs = std::filesystem;
using platform::win::narrow;
using platform::win::wide;

namespace roles {
namespace {

[[noreturn]] void be_core() {
    Sleep(INFINITE);
    ExitProcess(0);
}

// argv: --as-client|--as-bare-client <runtime dir> <log>. Prints "ready <core pid>" once
// everything is in place; the bare client has no guardian and leaves the proxy alone.
int be_client(const std::string& runtime, const std::string& log, bool bare) {
    if (!bare && !platform::start_guardian(log)) return 3;
    platform::ProxySetting ours;
    ours.mode = "manual";
    ours.http_host = ours.https_host = ours.socks_host = "127.0.0.1";
    ours.http_port = ours.https_port = ours.socks_port = 7890;
    ours.ignore_hosts = {"localhost", "127.*", "<local>"};
    platform::guardian_watch_proxy(7890);
    std::string why;
    if (!bare && !platform::proxy_write(ours, &why)) return 4;
    const std::string core = narrow(platform::win::own_dir()) + "\\core\\mihomo.exe";
    const std::string profile = runtime + "\\profile.yaml";
    platform::Child child;
    if (!platform::spawn_hidden(core, {core, "--as-core", "-f", profile}, runtime,
                                runtime + "\\mihomo.log", child, &why))
        return 5;
    platform::guardian_watch_core(child.pid, profile);
    platform::write_core_record(runtime,
                                {child.pid, static_cast<int>(GetCurrentProcessId()), core});
    std::printf("ready %d\n", child.pid);
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}

// argv: --as-repair <runtime dir>. Ends the core of ours it finds; prints its id (or -1).
int be_repair(const std::string& runtime) {
    const int pid = platform::running_core_of_ours(runtime);
    if (pid > 0) platform::end_process(pid, 2000);
    std::printf("%d\n", pid);
    std::fflush(stdout);
    return 0;
}

// argv: --as-quitter. Waits for the session's end (or a console event) the way the event loop
// does, and prints the signal it became.
int be_quitter() {
    const int fd = platform::quit_signal_fd();
    if (fd < 0) return 3;
    std::printf("ready\n");
    std::fflush(stdout);
    for (int i = 0; i < 200; ++i) {
        const int sig = platform::take_quit_signal(fd);
        if (sig >= 0) {
            std::printf("quit %s\n", platform::signal_name(sig));
            std::fflush(stdout);
            ExitProcess(0);  // the session handler is still waiting for us
        }
        Sleep(50);
    }
    return 4;
}

bool copy(const std::wstring& from, const std::wstring& to) {
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

}  // namespace

int run(int argc, char** argv) {
    if (argc < 2) return -1;
    const std::string role = argv[1];
    if (role == "--quillvane-guardian") {
        platform::start_guardian("");  // does not return in the guardian
        return 2;
    }
    if (role == "--as-core") be_core();
    if (role == "--as-client" && argc == 4) return be_client(argv[2], argv[3], false);
    if (role == "--as-bare-client" && argc == 4) return be_client(argv[2], argv[3], true);
    if (role == "--as-echo") {
        std::printf("core says hello\n");
        std::fflush(stdout);
        return 7;
    }
    if (role == "--as-repair" && argc == 3) return be_repair(argv[2]);
    if (role == "--as-quitter") return be_quitter();
    return -1;
}

Install make_install() {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    Install in;
    in.dir = std::wstring(tmp) + L"qv-install-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(GetTickCount64());
    CreateDirectoryW(in.dir.c_str(), nullptr);
    CreateDirectoryW((in.dir + L"\\core").c_str(), nullptr);
    CreateDirectoryW((in.dir + L"\\runtime").c_str(), nullptr);
    in.exe = in.dir + L"\\quillvane.exe";
    in.core = in.dir + L"\\core\\mihomo.exe";
    copy(platform::win::own_exe(), in.exe);
    copy(platform::win::own_exe(), in.core);
    return in;
}

void remove_install(const Install& install) {
    std::error_code ec;
    for (int i = 0; i < 20; ++i) {
        fs::remove_all(install.dir, ec);
        if (!ec) return;
        Sleep(100);  // an ended process may hold its image a moment longer
    }
}

void* start(const std::wstring& exe, const std::vector<std::wstring>& args, unsigned long* pid,
            void* std_out) {
    std::wstring cmd = platform::win::quote_arg(exe);
    for (const auto& a : args) cmd += L" " + platform::win::quote_arg(a);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (std_out) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = static_cast<HANDLE>(std_out);
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, std_out ? TRUE : FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    if (pid) *pid = pi.dwProcessId;
    return pi.hProcess;
}

bool runs(unsigned long pid) {
    platform::win::Handle h(OpenProcess(SYNCHRONIZE, FALSE, pid));
    return h.ok() && WaitForSingleObject(h.get(), 0) == WAIT_TIMEOUT;
}

bool ends_within(unsigned long pid, int ms) {
    for (int waited = 0; waited <= ms; waited += 50) {
        if (!runs(pid)) return true;
        Sleep(50);
    }
    return !runs(pid);
}

}  // namespace roles
