#include "app/platform/tcp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace platform::tcp {

bool resolve(const std::string& host, int port, std::vector<Address>& out, std::string* why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    const std::string port_s = std::to_string(port);
    const int rc = ::getaddrinfo(host.c_str(), port_s.c_str(), &hints, &res);
    if (rc != 0) {
        if (why) *why = ::gai_strerror(rc);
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
    const int s = ::socket(a.family, a.type | SOCK_CLOEXEC | SOCK_NONBLOCK, a.protocol);
    return s < 0 ? NO_SOCKET : s;
}

bool start_connect(Socket s, const Address& a, std::string* why) {
    if (::connect(static_cast<int>(s), reinterpret_cast<const sockaddr*>(a.raw.data()),
                  static_cast<socklen_t>(a.raw.size())) == 0 ||
        errno == EINPROGRESS)
        return true;
    if (why) *why = std::strerror(errno);
    return false;
}

bool wait_connected(Socket s, int ms) {
    pollfd p{static_cast<int>(s), POLLOUT, 0};
    return ::poll(&p, 1, ms) > 0;
}

bool connect_result(Socket s, std::string* why) {
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(static_cast<int>(s), SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == 0) return true;
    if (why) *why = std::strerror(err);
    return false;
}

void make_blocking(Socket s, double timeout) {
    const int fd = static_cast<int>(s);
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval tv{};
    tv.tv_sec = static_cast<long>(timeout);
    tv.tv_usec = static_cast<long>((timeout - double(tv.tv_sec)) * 1e6);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

Io receive(Socket s, char* buf, std::size_t n, std::size_t* got, std::string* why) {
    for (;;) {
        const ssize_t r = ::recv(static_cast<int>(s), buf, n, 0);
        if (r == 0) return Io::Closed;
        if (r > 0) {
            *got = static_cast<std::size_t>(r);
            return Io::Done;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Io::TimedOut;
        if (why) *why = std::strerror(errno);
        return Io::Failed;
    }
}

Io send_all(Socket s, const char* data, std::size_t n, std::string* why) {
    std::size_t sent = 0;
    while (sent < n) {
        const ssize_t w = ::send(static_cast<int>(s), data + sent, n - sent, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (why) *why = std::strerror(errno);
            return Io::Failed;
        }
        sent += static_cast<std::size_t>(w);
    }
    return Io::Done;
}

void shutdown(Socket s) {
    ::shutdown(static_cast<int>(s), SHUT_RDWR);
}

void close(Socket s) {
    ::close(static_cast<int>(s));
}

}  // namespace platform::tcp
