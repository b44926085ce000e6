#pragma once
// A minimal WebSocket client on a plain TCP socket: just enough for the core's /traffic stream
// (handshake, reading frames, answering pings). Frames we send are masked, as a client must.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/tcp.h"

namespace websocket {

// Any failure of the connection; what() is the reason for the log.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum Opcode : int { CONTINUATION = 0, TEXT = 1, BINARY = 2, CLOSE = 8, PING = 9, PONG = 10 };

// A payload longer than this ends the connection instead of being allocated.
inline constexpr std::uint64_t MAX_PAYLOAD = 1024u * 1024u;
// Longest payload of a frame we write (always fits the 7-bit length).
inline constexpr std::size_t MAX_SENT_PAYLOAD = 125;

struct Frame {
    int opcode = 0;
    std::string payload;
};

// Fills exactly n bytes or throws Error.
using RecvExact = std::function<void(char* buf, std::size_t n)>;

// Reads one frame through recv; masked payloads are unmasked. Throws Error on a length beyond
// MAX_PAYLOAD before reading the payload.
Frame read_frame(const RecvExact& recv);
// A client frame: FIN set, masked with key, payload cut to MAX_SENT_PAYLOAD bytes.
std::string encode_frame(int opcode, const std::string& payload, const std::uint8_t key[4]);
// The handshake request for path on host:port, CR LF line ends, closed by an empty line.
std::string handshake_request(const std::string& host, int port, const std::string& path,
                              const std::string& key, const std::vector<std::string>& extra);
// The Sec-WebSocket-Accept a server must answer for key: SHA-1 of key and the protocol's GUID,
// in standard Base64.
std::string accept_for(const std::string& key);
// Judges the answer head (up to its empty line) to a handshake sent with key: empty when it is
// an upgrade (status line "HTTP/1.1 101", the right Sec-WebSocket-Accept), else the reason
// ("握手失败：…").
std::string check_answer(const std::string& answer, const std::string& key);
// Printable form of the first n bytes of an answer (others escaped as \xHH, CR LF as \r \n).
std::string escape_bytes(const std::string& bytes, std::size_t n);

class Client {
  public:
    Client() = default;
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Connects within connect_timeout seconds; afterwards every receive waits at most
    // recv_timeout seconds. Gives up early when *cancel becomes true.
    void connect(const std::string& host, int port, double connect_timeout, double recv_timeout,
                 const std::atomic<bool>* cancel = nullptr);
    // Sends the upgrade request and reads the answer up to its empty line, byte by byte, so no
    // byte of the first frame is consumed. Throws Error "握手失败：…" unless check_answer
    // accepts it.
    void handshake(const std::string& host, int port, const std::string& path,
                   const std::vector<std::string>& extra_headers);
    Frame read_frame();
    void send_frame(int opcode, const std::string& payload);
    void recv_exact(char* buf, std::size_t n);

    // From any thread: makes a blocked receive return at once.
    void shutdown();
    void close();

  private:
    void send_all(const std::string& bytes);

    std::mutex mutex_;  // guards fd_ against a shutdown from another thread
    platform::tcp::Socket fd_ = platform::tcp::NO_SOCKET;
    bool shut_ = false;
};

}  // namespace websocket
