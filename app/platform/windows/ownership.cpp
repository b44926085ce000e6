#include "app/platform/ownership.h"

// The Windows headers need windows.h (and winsock2.h before it) first.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/platform/process.h"
#include "app/platform/system_proxy.h"
#include "app/platform/windows/win_text.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

bool runs(int pid) {
    if (pid <= 0) return false;
    win::Handle h(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    return h.ok() && WaitForSingleObject(h.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace

bool proxy_points_at(int port) {
    return proxy_is_enabled() && proxy_http_host() == "127.0.0.1" && proxy_http_port() == port;
}

std::string core_record_path(const std::string& runtime_dir) {
    return (fs::u8path(runtime_dir) / "mihomo.pid").u8string();
}

bool write_core_record(const std::string& runtime_dir, const CoreRecord& record) {
    const fs::path path = fs::u8path(core_record_path(runtime_dir));
    fs::path tmp = path;
    tmp += ".tmp";
    // A path with a line break could not be read back as one line.
    if (record.core_exe.find('\n') != std::string::npos) return false;
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out) return false;
        out << record.core_pid << "\n" << record.owner_pid << "\n" << record.core_exe << "\n";
        if (!out.flush()) return false;
    }
    return MoveFileExW(tmp.wstring().c_str(), path.wstring().c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool read_core_record(const std::string& runtime_dir, CoreRecord& out) {
    std::ifstream in(fs::u8path(core_record_path(runtime_dir)));
    if (!in) return false;
    CoreRecord r;
    if (!(in >> r.core_pid)) return false;
    if (!(in >> r.owner_pid)) {
        r.owner_pid = -1;
    } else {
        std::string rest;
        std::getline(in, rest);  // the end of the second line
        std::getline(in, r.core_exe);
        if (!r.core_exe.empty() && r.core_exe.back() == '\r') r.core_exe.pop_back();
    }
    out = r;
    return r.core_pid > 0;
}

void remove_core_record(const std::string& runtime_dir) {
    std::error_code ec;
    fs::remove(fs::u8path(core_record_path(runtime_dir)), ec);
}

// Arguments of another process are out of reach here; its executable decides: a core of ours
// runs the core file the client started, or, when the record names none, one of this install's.
bool is_core_of_ours(int pid, const std::string& profile_path, const std::string& core_exe) {
    if (profile_path.empty() || !runs(pid)) return false;
    if (core_exe.empty()) return runs_core_file(pid);
    return win::same_path(win::exe_of(static_cast<DWORD>(pid)), win::wide(core_exe));
}

int running_core_of_ours(const std::string& runtime_dir) {
    CoreRecord r;
    const std::string profile = (fs::u8path(runtime_dir) / "profile.yaml").u8string();
    if (read_core_record(runtime_dir, r) && is_core_of_ours(r.core_pid, profile, r.core_exe))
        return r.core_pid;
    // No record (or a stale one): a snapshot finds a core left by a client that died before it
    // could write its record, by the core files of this install.
    win::Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap.ok()) return -1;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32FirstW(snap.get(), &e); more; more = Process32NextW(snap.get(), &e)) {
        const int pid = static_cast<int>(e.th32ProcessID);
        if (e.th32ProcessID != self && runs(pid) && runs_core_file(pid)) return pid;
    }
    return -1;
}

bool is_client_process(int pid) {
    if (!runs(pid)) return false;
    return win::same_path(win::exe_of(static_cast<DWORD>(pid)), win::own_exe());
}

// No polite request reaches a windowless core: it is ended outright, and waited for.
void end_process(int pid, int grace_ms) {
    if (pid <= 0) return;
    win::Handle h(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    if (!h.ok()) return;
    if (WaitForSingleObject(h.get(), 0) != WAIT_TIMEOUT) return;
    TerminateProcess(h.get(), 1);
    WaitForSingleObject(h.get(), static_cast<DWORD>(grace_ms > 2000 ? grace_ms : 2000));
}

}  // namespace platform
