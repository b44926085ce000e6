#pragma once
// Plain TCP sockets for the core's WebSocket streams: BSD sockets on Linux, Winsock on Windows.
// Texts of failures are the system's. No Qt here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::tcp {

using Socket = std::intptr_t;
constexpr Socket NO_SOCKET = -1;

// One resolved address of a host.
struct Address {
    int family = 0, type = 0, protocol = 0;
    std::string raw;  // the sockaddr's bytes
};

// The addresses of host at a numeric port; false with the resolver's message in *why.
bool resolve(const std::string& host, int port, std::vector<Address>& out, std::string* why);
// A non-blocking socket for address, not inherited by child processes; NO_SOCKET on failure.
Socket open_nonblocking(const Address& address);
// Starts connecting; false with the reason when it failed at once.
bool start_connect(Socket s, const Address& address, std::string* why);
// Waits up to ms for the connection attempt to finish; true when it did (well or not).
bool wait_connected(Socket s, int ms);
// The attempt's outcome: true when connected, else false with the reason.
bool connect_result(Socket s, std::string* why);
// Blocking again, every receive and send waiting at most timeout seconds, no Nagle delay.
void make_blocking(Socket s, double timeout);

enum class Io { Done, Closed, TimedOut, Failed };
// Up to n bytes into buf; *got holds the count when Done.
Io receive(Socket s, char* buf, std::size_t n, std::size_t* got, std::string* why);
// Sends all of data (never raising SIGPIPE).
Io send_all(Socket s, const char* data, std::size_t n, std::string* why);
// Both directions shut: a receive blocked on another thread returns.
void shutdown(Socket s);
void close(Socket s);

}  // namespace platform::tcp
