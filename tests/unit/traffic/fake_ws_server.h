#pragma once
// A loopback TCP server whose every accepted connection is handed to a test-written handler on
// its own thread: enough to play a WebSocket peer byte by byte.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeWsServer {
  public:
    using Handler = std::function<void(int fd, int index)>;
    explicit FakeWsServer(Handler handler);
    ~FakeWsServer();
    int port() const { return port_; }
    // Connections accepted so far.
    int accepted() const { return accepted_.load(); }
    // Waits until at least n connections were accepted or timeout_s passed.
    bool wait_accepted(int n, double timeout_s);

    // Helpers for handlers.
    static std::string read_head(int fd);  // up to and including CR LF CR LF
    static bool read_exact(int fd, std::string& out, std::size_t n);
    static void write_all(int fd, const std::string& data);
    static std::string upgrade_answer();
    // An unmasked server frame.
    static std::string frame(int opcode, const std::string& payload);
    // True when the peer closed its side within timeout_s (reads and drops data meanwhile).
    static bool wait_peer_closed(int fd, double timeout_s);

  private:
    Handler handler_;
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
