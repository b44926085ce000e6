#pragma once
// Shared by the main window tests: the core stand-in beside the executable, bounded waits
// that keep the event loop running, and a slow download through the core's mixed port.
#include <QTest>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/base/http.h"
#include "app/core/system_proxy.h"
#include "app/panel/api.h"
#include "app/platform/process.h"
#include "app/ui/dialogs/choice_dialog.h"
#include "app/ui/dialogs/message_dialog.h"
#include "app/ui/main_window/main_window.h"
#include "tests/support/core_stand_in.h"
#include "tests/support/test_sockets.h"
#ifdef _WIN32
#include <tlhelp32.h>
#endif
#include "tests/support/testenv.h"
#include "tests/support/wait.h"
#include "tests/ui/login/panel_fixture.h"

namespace winenv {

inline std::string core_path() {
    return testenv::core_stand_in_path();
}

// Places the core stand-in as core/mihomo with an empty GeoIP file beside it.
inline void install_core() {
    testenv::install_core_stand_in();
}

// A clean start for a window test: settings, the panel stand-in's data, the core stand-in, the
// system proxy off, and dialogs that answer from a script (a chooser cancels).
inline void fresh_start() {
    testenv::reset_state();
    panel::origin();
    panel::reset();
    install_core();
    WindowsProxy::disable();
    MessageDialog::end_script();
    ChoiceDialog::end_script();
    MessageDialog::script();
    ChoiceDialog::script_cancel();
}

// A node switch through the window, waited for: whether the choice stands.
inline bool select_and_wait(MainWindow& window, const QString& name) {
    auto answer = std::make_shared<std::optional<bool>>();
    window.select_node(name, [answer](bool ok) { *answer = ok; });
    testenv::wait_until([&] { return answer->has_value(); }, 15000);
    return answer->value_or(false);
}

// Kills the running core without telling anyone: whatever listens on the controller port; on
// Windows, where the owner of a Linux stand-in's socket is unknown, the core launcher (the
// tests' Wine prefix runs no other mihomo.exe).
inline void kill_core() {
    for (int pid : platform::listening_pids(9097)) platform::kill_process(pid);
#ifdef _WIN32
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
        if (_wcsicmp(e.szExeFile, L"mihomo.exe") == 0) platform::kill_process(int(e.th32ProcessID));
    CloseHandle(snap);
#endif
}

// No core of an earlier, aborted run may answer on the controller port.
inline void clear_controller_port() {
    kill_core();
    testenv::wait_until([] { return platform::listening_pids(9097).empty(); }, 5000);
}

// A session of the demo account, signed in directly.
inline Json demo_session() {
    ApiClient client;
    const Json payload = client.login(panel::DEMO_EMAIL, panel::DEMO_PASSWORD);
    return Json{{"auth_data", payload.value("auth_data", "")},
                {"token", payload.value("token", "")}};
}

// A loopback web server that answers one GET with `seconds` of data at a steady pace, and a
// client that fetches it through the core's mixed port on a thread of its own.
class SlowDownload {
  public:
    explicit SlowDownload(double seconds) {
        listen_fd_ = testenv::tcp_socket();
        int one = 1;
        ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one),
                     sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        server_ = std::thread([this, seconds] {
            pollfd p{listen_fd_, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) return;
            const int fd = testenv::accept_socket(listen_fd_);
            char buf[4096];
            ::recv(fd, buf, sizeof buf, 0);
            const int rounds = static_cast<int>(seconds * 20);
            const std::string chunk(64 * 1024, 'x');
            const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(chunk.size() * rounds) +
                "\r\nConnection: close\r\n\r\n";
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            for (int i = 0; i < rounds && !stop_; ++i) {
                ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            testenv::close_socket(fd);
        });
        client_ = std::thread([this] {
            http::Options o;
            o.proxy = "http://127.0.0.1:7890";
            o.read_timeout = 15;
            o.on_data = [this](const char*, std::size_t n) {
                received_ += n;
                return !stop_;
            };
            try {
                http::get("http://127.0.0.1:" + std::to_string(port_) + "/big", o);
            } catch (...) {
            }
            done_ = true;
        });
    }
    ~SlowDownload() {
        stop_ = true;
        client_.join();
        server_.join();
        testenv::close_socket(listen_fd_);
    }
    long long received() const { return received_; }
    bool done() const { return done_; }

  private:
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false}, done_{false};
    std::atomic<long long> received_{0};
    std::thread server_, client_;
};

}  // namespace winenv
