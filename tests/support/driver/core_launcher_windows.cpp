// mihomo.exe for the Windows tests under Wine: the core stand-in is a Python program, which a
// Windows job object cannot hold, so the client starts this launcher in its place. The launcher
// starts sim/core_relay.py (beside it) through /bin/sh, and the relay runs sim/core_sim.py with
// the client's arguments, paths translated to the Linux side. One loopback connection joins
// them: the relay sends the core's output and exit status over it, and ends the core once the
// connection drops, which happens however the launcher ends (TerminateProcess, its job closing).
//
// Frames from the relay: one byte kind ('O' output, 'X' exit status), four bytes big-endian
// length, the payload (the status as decimal text).
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The Linux path of a Windows one, through Wine's own export; the path unchanged when it has none.
std::string unix_path(const std::wstring& path) {
    using Fn = char*(CDECL*)(LPCWSTR);
    static const Fn fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!fn) return utf8(path);
    char* p = fn(path.c_str());
    if (!p) return utf8(path);
    std::string out(p);
    HeapFree(GetProcessHeap(), 0, p);
    return out;
}

std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool recv_all(SOCKET s, char* buf, int n) {
    while (n > 0) {
        const int got = recv(s, buf, n, 0);
        if (got <= 0) return false;
        buf += got;
        n -= got;
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t self[MAX_PATH];
    const DWORD len = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self, len);
    dir.erase(dir.find_last_of(L"\\/") + 1);

    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 126;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int addr_len = sizeof addr;
    if (listener == INVALID_SOCKET || bind(listener, (sockaddr*)&addr, sizeof addr) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, (sockaddr*)&addr, &addr_len) != 0)
        return 126;

    // Paths the core reads: the values of -f and -d, and the working folder.
    std::string command = "exec python3 -u " + shell_quote(unix_path(dir + L"core_relay.py")) +
                          " " + std::to_string(ntohs(addr.sin_port));
    wchar_t cwd[MAX_PATH];
    const DWORD cwd_len = GetCurrentDirectoryW(MAX_PATH, cwd);
    command += " " + shell_quote(unix_path(std::wstring(cwd, cwd_len)));
    command += " " + shell_quote(unix_path(dir + L"core_sim.py"));
    for (int i = 1; i < argc; ++i) {
        const bool is_path =
            i > 1 && (std::wcscmp(argv[i - 1], L"-f") == 0 || std::wcscmp(argv[i - 1], L"-d") == 0);
        command += " " + shell_quote(is_path ? unix_path(argv[i]) : utf8(argv[i]));
    }
    // None of our handles reaches it: its output comes back over the connection.
    command = "/bin/sh -c \"exec </dev/null >/dev/null 2>&1; " + command + "\"";
    std::wstring cmd(command.begin(), command.end());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(L"Z:\\bin\\sh", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi))
        return 127;
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);

    // A relay that never calls back means Python or the scripts are missing.
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener, &ready);
    timeval wait{20, 0};
    if (select(0, &ready, nullptr, nullptr, &wait) != 1) return 127;
    SOCKET relay = accept(listener, nullptr, nullptr);
    closesocket(listener);
    if (relay == INVALID_SOCKET) return 127;

    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    std::vector<char> payload;
    for (;;) {
        unsigned char head[5];
        if (!recv_all(relay, reinterpret_cast<char*>(head), 5)) return 1;
        const uint32_t n = (uint32_t(head[1]) << 24) | (uint32_t(head[2]) << 16) |
                           (uint32_t(head[3]) << 8) | uint32_t(head[4]);
        payload.resize(n);
        if (n && !recv_all(relay, payload.data(), int(n))) return 1;
        if (head[0] == 'X') return std::atoi(std::string(payload.begin(), payload.end()).c_str());
        DWORD written = 0;
        if (out && out != INVALID_HANDLE_VALUE && n)
            WriteFile(out, payload.data(), n, &written, nullptr);
    }
}
