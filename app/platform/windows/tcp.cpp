// Winsock: started once per process, sockets not inheritable, timeouts in milliseconds.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

#include "app/platform/tcp.h"

#include <algorithm>
#include <mutex>

#include "app/platform/windows/win_text.h"

namespace platform::tcp {
namespace {

void start_winsock() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

SOCKET sock(Socket s) {
    return static_cast<SOCKET>(s);
}

std::string error_text(int code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w = n && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ')) w.pop_back();
    return w.empty() ? "Winsock error " + std::to_string(code) : win::narrow(w);
}

}  // namespace

bool resolve(const std::string& host, int port, std::vector<Address>& out, std::string* why) {
    start_winsock();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    const std::string port_s = std::to_string(port);
    const int rc = ::getaddrinfo(host.c_str(), port_s.c_str(), &hints, &res);
    if (rc != 0) {
        if (why) *why = error_text(rc);
        return false;
    }
    out.clear();
    for (addrinfo* ai = res; ai; ai = ai->ai_next)
        out.push_back({ai->ai_family, ai->ai_socktype, ai->ai_protocol,
                       std::string(reinterpret_cast<const char*>(ai->ai_addr), ai->ai_addrlen)});
    freeaddrinfo(res);
    return true;
}

Socket open_nonblocking(const Address& a) {
    start_winsock();
    const SOCKET s =
        WSASocketW(a.family, a.type, a.protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return NO_SOCKET;
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    return static_cast<Socket>(s);
}

bool start_connect(Socket s, const Address& a, std::string* why) {
    if (::connect(sock(s), reinterpret_cast<const sockaddr*>(a.raw.data()),
                  static_cast<int>(a.raw.size())) == 0)
        return true;
    const int err = WSAGetLastError();
    if (err == WSAEWOULDBLOCK || err == WSAEINPROGRESS) return true;
    if (why) *why = error_text(err);
    return false;
}

bool wait_connected(Socket s, int ms) {
    // A refused attempt shows in the error set, not the write set.
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(sock(s), &writable);
    FD_SET(sock(s), &failed);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return ::select(0, nullptr, &writable, &failed, &tv) > 0;
}

bool connect_result(Socket s, std::string* why) {
    int err = 0;
    int len = sizeof err;
    ::getsockopt(sock(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
    if (err == 0) return true;
    if (why) *why = error_text(err);
    return false;
}

void make_blocking(Socket s, double timeout) {
    u_long off = 0;
    ioctlsocket(sock(s), FIONBIO, &off);
    const DWORD ms = static_cast<DWORD>(timeout * 1000);
    ::setsockopt(sock(s), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    ::setsockopt(sock(s), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    BOOL one = TRUE;
    ::setsockopt(sock(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                 sizeof one);
}

Io receive(Socket s, char* buf, std::size_t n, std::size_t* got, std::string* why) {
    const int want = static_cast<int>(std::min<std::size_t>(n, 1u << 30));
    const int r = ::recv(sock(s), buf, want, 0);
    if (r == 0) return Io::Closed;
    if (r > 0) {
        *got = static_cast<std::size_t>(r);
        return Io::Done;
    }
    const int err = WSAGetLastError();
    if (err == WSAETIMEDOUT || err == WSAEWOULDBLOCK) return Io::TimedOut;
    // A socket shut or closed from another thread ends the stream like the peer's close.
    if (err == WSAESHUTDOWN || err == WSAECONNABORTED || err == WSAENOTSOCK || err == WSAEINTR ||
        err == WSA_OPERATION_ABORTED)
        return Io::Closed;
    if (why) *why = error_text(err);
    return Io::Failed;
}

Io send_all(Socket s, const char* data, std::size_t n, std::string* why) {
    std::size_t sent = 0;
    while (sent < n) {
        const int chunk = static_cast<int>(std::min<std::size_t>(n - sent, 1u << 30));
        const int w = ::send(sock(s), data + sent, chunk, 0);
        if (w == SOCKET_ERROR) {
            if (why) *why = error_text(WSAGetLastError());
            return Io::Failed;
        }
        sent += static_cast<std::size_t>(w);
    }
    return Io::Done;
}

void shutdown(Socket s) {
    ::shutdown(sock(s), SD_BOTH);
    // A shut socket does not wake a receive blocked on another thread here (it does on Linux):
    // cancelling the socket's pending I/O does.
    CancelIoEx(reinterpret_cast<HANDLE>(sock(s)), nullptr);
}

void close(Socket s) {
    ::closesocket(sock(s));
}

}  // namespace platform::tcp
