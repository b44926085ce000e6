#pragma once
// BSD socket calls for the loopback stand-ins, on Linux and (through Winsock) on Windows: the
// handful of names the two spell differently.
#ifdef _WIN32
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on
#include <cstddef>
using ssize_t = std::ptrdiff_t;
using socklen_t = int;
#define SOCK_CLOEXEC 0
#define MSG_NOSIGNAL 0
#define SHUT_RDWR SD_BOTH
#define SHUT_WR SD_SEND
#define poll WSAPoll
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace testenv {

// Winsock started once per process; nothing to do elsewhere.
void start_sockets();
inline void close_socket(int fd) {
#ifdef _WIN32
    ::closesocket(static_cast<SOCKET>(fd));
#else
    ::close(fd);
#endif
}
// A connection accepted from the listening socket fd, not inherited by children; -1 on failure.
inline int accept_socket(int fd) {
#ifdef _WIN32
    const SOCKET s = ::accept(static_cast<SOCKET>(fd), nullptr, nullptr);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
#else
    return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
#endif
}
// A TCP socket, -1 on failure.
inline int tcp_socket() {
    start_sockets();
#ifdef _WIN32
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
#else
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
}

}  // namespace testenv
