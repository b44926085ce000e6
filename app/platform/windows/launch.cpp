/*
 * Starts programs that go on running after this process and keeps no handle to them. Both public
 * functions end in start, which builds the command line, calls CreateProcessW and reports a
 * failure through why. One takes the program as given; the other looks a bare name up with
 * SearchPathW first.
 */
#include "app/platform/launch.h"

// The Windows headers need windows.h (and winsock2.h before it) first.
// clang-format off
#include <windows.h>
// clang-format on

#include "app/platform/windows/win_text.h"

namespace platform {
namespace {

// With args given, args[0] is the program name the child sees, while exe picks the file to run.
bool start(const std::wstring& exe, const std::vector<std::string>& args, const std::wstring& cwd,
           std::string* why) {
    std::wstring cmd;
    if (args.empty()) {
        cmd = win::quote_arg(exe);
    } else {
        for (const auto& a : args) {
            if (!cmd.empty()) cmd += L' ';
            cmd += win::quote_arg(win::wide(a));
        }
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Its own process group and out of our job: it must outlive this process.
    const DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    BOOL ok = CreateProcessW(exe.empty() ? nullptr : exe.c_str(), cmd.data(), nullptr, nullptr,
                             FALSE, flags | CREATE_BREAKAWAY_FROM_JOB, nullptr,
                             cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
    // Breaking away fails when our job forbids it; the second try then starts the child inside
    // that job.
    if (!ok)
        ok = CreateProcessW(exe.empty() ? nullptr : exe.c_str(), cmd.data(), nullptr, nullptr,
                            FALSE, flags, nullptr, cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
    if (!ok) {
        if (why) *why = "CreateProcess 失败（错误 " + std::to_string(GetLastError()) + "）";
        return false;
    }
    // Closing these handles does not end the child.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

}  // namespace

bool spawn_detached(const std::string& exe, const std::vector<std::string>& args,
                    const std::string& cwd, std::string* why) {
    return start(win::wide(exe), args, win::wide(cwd), why);
}

bool spawn_detached_on_path(const std::string& name, const std::vector<std::string>& args,
                            std::string* why) {
    // A name with a slash is already a path and skips the search.
    if (name.find_first_of("\\/") != std::string::npos)
        return start(win::wide(name), args, L"", why);
    wchar_t found[MAX_PATH];
    if (!SearchPathW(nullptr, win::wide(name).c_str(), L".exe", MAX_PATH, found, nullptr)) {
        if (why) *why = "找不到程序 " + name;
        return false;
    }
    return start(found, args, L"", why);
}

}  // namespace platform
