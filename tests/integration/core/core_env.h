#pragma once
// Fixtures for tests that run the core stand-in: it is placed as core/mihomo beside the test
// executable, and small loopback servers play subscription hosts, node servers and web sites.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace coretest {

// Copies sim/core_sim.py to <bin>/core/mihomo (executable). With geoip, an empty
// <bin>/runtime/geoip.metadb is made so that start does not warn; without, it is removed.
void install_core(bool geoip = true);
std::string core_path();
std::string runtime_dir();

// A subscription profile with three nodes on the given ports, a select group `group` listing
// the auto group, the nodes and DIRECT, then the url-test group "自动选择", and MATCH to `group`.
std::string three_node_profile(int p1, int p2, int p3, const std::string& group = "节点/选择",
                               bool urltest_first = false);

// Polls cond every 20 ms for at most timeout_s.
bool eventually(const std::function<bool()>& cond, double timeout_s = 10.0);

// A loopback TCP server: each accepted connection goes to handler on its own thread.
class LocalServer {
  public:
    using Handler = std::function<void(int fd)>;
    explicit LocalServer(Handler handler, int port = 0);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;
    int port() const { return port_; }
    std::string url(const std::string& path = "/") const;
    int accepted() const { return accepted_.load(); }

    static std::string read_head(int fd);
    static void write_all(int fd, const std::string& data);
    // A whole HTTP/1.1 answer with Content-Length and Connection: close.
    static std::string http_answer(int status, const std::string& body,
                                   const std::string& type = "text/plain; charset=utf-8");
    // Reads and drops until the peer closes or timeout_s passes.
    static void drain_until_closed(int fd, double timeout_s);

  private:
    Handler handler_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread accept_thread_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<int> fds_;
};

// Serves one fixed text for every GET (a subscription host).
class TextServer {
  public:
    explicit TextServer(std::string body);
    std::string url() const { return server_.url("/api/v1/client/subscribe?token=t0ken"); }
    int hits() const { return server_.accepted(); }
    int port() const { return server_.port(); }

  private:
    std::string body_;
    LocalServer server_;
};

// A node server that accepts TCP connections and holds them (latency tests connect to it).
class NodeServer {
  public:
    NodeServer();
    int port() const { return server_.port(); }

  private:
    LocalServer server_;
};

}  // namespace coretest
