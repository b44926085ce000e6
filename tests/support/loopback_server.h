#pragma once
// A loopback TCP server whose every accepted connection goes to a test-written handler on its
// own thread, with the byte-level helpers handlers need to play a peer.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testenv {

class LoopbackServer {
  public:
    // index counts the accepted connections from 0.
    using IndexedHandler = std::function<void(int fd, int index)>;
    using Handler = std::function<void(int fd)>;
    // Listens on 127.0.0.1:port (0: a free port).
    explicit LoopbackServer(IndexedHandler handler, int port = 0);
    explicit LoopbackServer(Handler handler, int port = 0);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path = "/") const;
    // Connections accepted so far.
    int accepted() const { return accepted_.load(); }
    // Waits until at least n connections were accepted or timeout_s passed.
    bool wait_accepted(int n, double timeout_s);

    static std::string read_head(int fd);  // up to and including CR LF CR LF
    static bool read_exact(int fd, std::string& out, std::size_t n);
    static void write_all(int fd, const std::string& data);
    // A whole HTTP/1.1 answer with Content-Length and Connection: close.
    static std::string http_answer(int status, const std::string& body,
                                   const std::string& type = "text/plain; charset=utf-8");
    // True when the peer closed its side within timeout_s (reads and drops data meanwhile).
    static bool wait_peer_closed(int fd, double timeout_s);

  private:
    IndexedHandler handler_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread accept_thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::thread> workers_;
    std::vector<int> fds_;
};

}  // namespace testenv
