#include "app/platform/quit_signals.h"

// The Windows headers need windows.h (and winsock2.h before it) first.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <csignal>
#include <thread>

// Windows has no quit signals. A console's Ctrl+C, Ctrl+Break and close, and the session's
// log-off and shut-down (WM_QUERYENDSESSION / WM_ENDSESSION to a hidden top-level window of our
// own) become the same one-byte messages on a loopback socket, which the event loop watches
// like the Linux self-pipe. Windows ends the process once the handler returns, so the handler
// waits a moment for the quit path to finish.

namespace platform {
namespace {

SOCKET g_read = INVALID_SOCKET;
SOCKET g_write = INVALID_SOCKET;
constexpr DWORD QUIT_GRACE_MS = 5000;

void post(int sig) {
    const char b = static_cast<char>(sig);
    send(g_write, &b, 1, 0);
}

BOOL WINAPI on_console(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            post(SIGINT);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            post(SIGTERM);
            Sleep(QUIT_GRACE_MS);
            return TRUE;
        default:
            return FALSE;
    }
}

LRESULT CALLBACK on_session(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_QUERYENDSESSION) return TRUE;
    if (msg == WM_ENDSESSION) {
        if (wp) {
            post(SIGTERM);
            Sleep(QUIT_GRACE_MS);
        }
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

// Session messages go to top-level windows (message-only windows miss the broadcast).
void session_window_thread() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = on_session;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuillvaneSessionWatcher";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             wc.hInstance, nullptr);
    if (!w) return;
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
}

// A connected loopback TCP pair: QSocketNotifier on Windows watches sockets, not pipes.
bool socket_pair(SOCKET& a, SOCKET& b) {
    WSADATA d;
    if (WSAStartup(MAKEWORD(2, 2), &d) != 0) return false;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    bool ok = bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    if (ok) {
        b = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ok =
            b != INVALID_SOCKET && connect(b, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    if (ok) {
        a = accept(listener, nullptr, nullptr);
        ok = a != INVALID_SOCKET;
    }
    closesocket(listener);
    if (!ok) return false;
    SetHandleInformation(reinterpret_cast<HANDLE>(a), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(reinterpret_cast<HANDLE>(b), HANDLE_FLAG_INHERIT, 0);
    u_long nonblocking = 1;
    ioctlsocket(a, FIONBIO, &nonblocking);
    return true;
}

}  // namespace

int quit_signal_fd() {
    if (g_read != INVALID_SOCKET) return static_cast<int>(g_read);
    if (!socket_pair(g_read, g_write)) return -1;
    SetConsoleCtrlHandler(on_console, TRUE);
    std::thread(session_window_thread).detach();
    return static_cast<int>(g_read);
}

int take_quit_signal(int fd) {
    char sig = 0;
    return recv(static_cast<SOCKET>(fd), &sig, 1, 0) == 1 ? static_cast<unsigned char>(sig) : -1;
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        default:
            return "signal";
    }
}

}  // namespace platform
