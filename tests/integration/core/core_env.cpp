#include "core_env.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/testenv.h"

namespace fs = std::filesystem;

namespace coretest {

std::string core_path() {
    return testenv::bin_dir() + "/core/mihomo";
}
std::string runtime_dir() {
    return testenv::bin_dir() + "/runtime";
}

void install_core(bool geoip) {
    fs::create_directories(testenv::bin_dir() + "/core");
    const std::string tmp = core_path() + ".tmp";
    fs::copy_file(testenv::source_dir() + "/sim/core_sim.py", tmp,
                  fs::copy_options::overwrite_existing);
    fs::permissions(tmp, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    fs::rename(tmp, core_path());
    fs::create_directories(runtime_dir());
    const std::string db = runtime_dir() + "/geoip.metadb";
    std::error_code ec;
    if (geoip)
        testenv::write_file(db, "");
    else
        fs::remove(db, ec);
}

std::string three_node_profile(int p1, int p2, int p3, const std::string& group,
                               bool urltest_first) {
    const std::string nodes =
        "proxies:\n"
        "  - {name: \"香港 01\", type: ss, server: 127.0.0.1, port: " +
        std::to_string(p1) +
        ", cipher: aes-128-gcm, password: \"123456\"}\n"
        "  - {name: \"日本 02\", type: vmess, server: 127.0.0.1, port: " +
        std::to_string(p2) +
        ", uuid: 8f6a2c5e-0000-4000-8000-000000000000, alterId: 0, cipher: auto}\n"
        "  - {name: \"美国 03\", type: trojan, server: 127.0.0.1, port: " +
        std::to_string(p3) + ", password: \"pw\"}\n";
    const std::string select = "  - name: \"" + group +
                               "\"\n    type: select\n    proxies: [\"自动选择\", \"香港 01\", "
                               "\"日本 02\", \"美国 03\", DIRECT]\n";
    const std::string urltest =
        "  - name: 自动选择\n    type: url-test\n    proxies: [\"香港 01\", \"日本 02\", \"美国 "
        "03\"]\n"
        "    url: http://127.0.0.1:9/generate_204\n    interval: 300\n";
    return nodes + "proxy-groups:\n" + (urltest_first ? urltest + select : select + urltest) +
           "rules:\n  - \"MATCH," + (urltest_first ? std::string("自动选择") : group) + "\"\n";
}

bool eventually(const std::function<bool()>& cond, double timeout_s) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(long(timeout_s * 1000));
    while (std::chrono::steady_clock::now() < deadline) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
}

LocalServer::LocalServer(Handler handler, int port) : handler_(std::move(handler)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_fd_, 64) != 0)
        throw std::runtime_error("local server: bind failed on port " + std::to_string(port));
    socklen_t len = sizeof a;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accept_thread_ = std::thread([this] {
        while (!stopping_) {
            pollfd p{listen_fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            ++accepted_;
            fds_.push_back(fd);
            workers_.emplace_back([this, fd] { handler_(fd); });
        }
    });
}

LocalServer::~LocalServer() {
    stopping_ = true;
    accept_thread_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : workers_) t.join();
    for (int fd : fds_) ::close(fd);
    ::close(listen_fd_);
}

std::string LocalServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string LocalServer::read_head(int fd) {
    std::string head;
    char c;
    while (head.size() < 65536 && ::recv(fd, &c, 1, 0) == 1) {
        head += c;
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) break;
    }
    return head;
}

void LocalServer::write_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t w = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (w <= 0) return;
        sent += std::size_t(w);
    }
}

std::string LocalServer::http_answer(int status, const std::string& body, const std::string& type) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

void LocalServer::drain_until_closed(int fd, double timeout_s) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(long(timeout_s * 1000));
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
    }
}

TextServer::TextServer(std::string body)
    : body_(std::move(body)), server_([this](int fd) {
          LocalServer::read_head(fd);
          LocalServer::write_all(fd,
                                 LocalServer::http_answer(200, body_, "text/yaml; charset=utf-8"));
          ::shutdown(fd, SHUT_WR);
          LocalServer::drain_until_closed(fd, 5);
      }) {}

NodeServer::NodeServer() : server_([](int fd) { LocalServer::drain_until_closed(fd, 30); }) {}

}  // namespace coretest
