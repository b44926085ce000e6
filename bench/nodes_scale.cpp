// bench_nodes_scale [--connect-at-once] [N...]: the real main window against the stand-ins with a
// subscription of N nodes (default 5000 20000 50000). For each N it reports the longest UI-thread
// stall (a 2 ms heartbeat timer) while connecting, opening the nodes page, refreshing it, switching
// a node, running the latency test over the whole group and disconnecting, with the part of that
// stall the UI thread itself ran; the time from the page switch until the first rows are painted;
// and the peak resident memory of the process in each phase and over the run. It exits with 1 when
// a phase did not finish. --connect-at-once connects 0.3 s after the window shows, while the
// node list of the subscription is still being read.
//
// Each N runs in a child process started from a private copy of this program in a temporary
// folder, with the core stand-in beside that copy: nothing is written beside the built
// executable, where a real core may stand. Uses the fixed ports 7890 and 9097: run it under
// `flock /tmp/qv-ports.lock`.
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListView>
#include <QProcess>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/base/config.h"
#include "app/base/utils.h"
#include "app/core/system_proxy.h"
#include "app/panel/api.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/main_window_probe.h"
#include "app/ui/pages/nodes/node_list_model.h"
#include "app/ui/pages/nodes/nodes_page.h"
#include "bench/ui_clock.h"

namespace fs = std::filesystem;

namespace {

using bench::Heartbeat;
using bench::run_for;
using bench::run_until;

long peak_rss_kb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Starts the high-water mark again from the present resident size, so that the next read is
// the peak of one phase.
void reset_peak_rss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Accepts and closes connections on a loopback port: the node servers of the subscription.
struct NodeListener {
    int fd = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
    NodeListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 1024);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        thread = std::thread([this] {
            while (!stop.load()) {
                const int c = ::accept(fd, nullptr, nullptr);
                if (c >= 0) ::close(c);
            }
        });
    }
    ~NodeListener() {
        stop = true;
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        thread.join();
    }
};

// A port nothing listens on: its nodes time out at once (refused).
int closed_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// The panel's node table: names as subscriptions have them, three in four nodes answering.
// Written node by node: a tree of the whole table would leave tens of megabytes of freed heap
// in this process, counted in every figure after it.
std::string write_nodes(const std::string& path, int n, int open_port, int shut_port) {
    static const char* regions[] = {"🇭🇰 香港", "🇯🇵 日本", "🇺🇸 美国", "台湾",
                                    "新加坡",  "韩国",    "🇬🇧 英国", "德国 Frankfurt"};
    std::ofstream out(path);
    out << '[';
    for (int i = 0; i < n; ++i) {
        const std::string name = std::string(regions[i % 8]) + " " + std::to_string(i + 1) +
                                 (i % 3 == 0 ? " | IEPL 专线 x1.5" : "");
        out << (i ? "," : "")
            << Json{{"name", name},
                    {"type", "ss"},
                    {"server", "127.0.0.1"},
                    {"port", i % 4 == 3 ? shut_port : open_port},
                    {"cipher", "aes-128-gcm"},
                    {"password", "p" + std::to_string(i)}}
                   .dump();
    }
    out << ']';
    return path;
}

int child(int n, bool at_once) {
    const std::string root = utils::app_dir() + "/..";
    setenv("APPDATA", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char arg0[] = "bench_nodes_scale";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);

    NodeListener listener;
    const std::string nodes_file =
        write_nodes(root + "/nodes.json", n, listener.port, closed_port());
    QProcess panel;
    panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    panel.start(QStringLiteral("python3"),
                {QStringLiteral("-u"), QString::fromUtf8(QUILLVANE_SOURCE_DIR "/sim/panel_sim.py"),
                 QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--nodes-json"),
                 QString::fromStdString(nodes_file)});
    if (!panel.waitForStarted() || !panel.waitForReadyRead(60000)) {
        std::fprintf(stderr, "panel stand-in did not start\n");
        return 1;
    }
    std::string origin = panel.readLine().trimmed().toStdString();
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    config::set_overrides(Json{{"CONFIG_URL", origin + "/config.php/"},
                               {"BACKUP_CONFIG_URLS", Json::array()},
                               {"FIX_CONFIG_URL", origin + "/fix/config.php/"},
                               {"DELAY_TEST_URL", origin + "/generate_204"}});

    ApiClient api;
    const Json payload = api.login("demo@quillvane.example", "demo123456");
    std::string auth = utils::as_text(utils::field(payload, "auth_data"));
    if (auth.empty()) auth = utils::as_text(utils::field(payload, "token"));
    const Json session{{"auth_data", auth},
                       {"token", utils::as_text(utils::field(payload, "token"))}};

    Heartbeat beat;
    struct Row {
        std::string phase;
        long long stall, busy;
        bool ok;
        long peak_kb;
    };
    std::vector<Row> rows;
    long run_peak_kb = 0;
    reset_peak_rss();
    auto phase = [&](const char* name, bool ok) {
        const long peak = peak_rss_kb();
        run_peak_kb = std::max(run_peak_kb, peak);
        rows.push_back({name, static_cast<long long>(beat.worst),
                        static_cast<long long>(beat.worst_cpu), ok, peak});
        reset_peak_rss();
        beat.reset();
    };

    auto* win = new MainWindow(session);
    win->show();
    NodesPage* page = win->findChild<NodesPage*>();
    Session* s = MainWindowProbe(*win).session();
    // Subscription and plans load, and the node list read from the subscription; at once: the
    // connect comes while that list is still being read.
    run_for(at_once ? 300 : 3000);
    phase(at_once ? "window shown (connect at once)" : "window shown, data loaded", true);

    // The session's own state is polled, not the desktop setting: the loop adds no work of its
    // own to the UI thread.
    win->toggle_connection();
    bool connected = run_until(
        [s] { return !s->starting() && s->state() == Session::Connection::Connected; }, 120000);
    connected = connected && WindowsProxy::is_enabled();
    run_for(3000);  // the node count task after the connect
    phase("connect", connected);

    // Open the page: its list loads on a task and the latency test starts on its own.
    struct FirstPaint : QObject {
        NodesPage* page;
        QElapsedTimer since;
        qint64 at = -1;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint && at < 0 && page->model()->rowCount() > 0)
                at = since.elapsed();
            return false;
        }
    } first;
    first.page = page;
    page->list()->viewport()->installEventFilter(&first);
    first.since.start();
    win->switch_page(1);
    bool shown = run_until([&] { return first.at >= 0; }, 60000);
    run_for(500);
    phase("open nodes page", shown);
    const qint64 first_rows_ms = first.at;

    page->refresh(false);
    run_for(3000);
    phase("refresh (test running)", page->model()->rowCount() == n + 1);

    const QModelIndex target = page->model()->index(std::min(n, 7));
    const QString target_name = target.data(NodeListModel::NameRole).toString();
    emit page->list()->clicked(target);
    const bool switched = run_until([&] { return page->current() == target_name; }, 10000);
    run_for(300);
    phase("switch node", switched);

    QElapsedTimer test_clock;
    test_clock.start();
    bool tested = run_until([&] { return !page->testing(); }, 600000);
    const double auto_test_s = test_clock.elapsed() / 1000.0;
    phase("rest of the first latency test", tested);

    test_clock.restart();
    page->test_delay();
    tested = run_until([&] { return !page->testing(); }, 600000);
    const double test_s = test_clock.elapsed() / 1000.0;
    phase("latency test, whole group", tested);

    s->disconnect();
    const bool stopped = run_until([s] { return !s->stopping(); }, 10000);
    run_for(300);
    phase("disconnect", stopped && !WindowsProxy::is_enabled());

    std::size_t answered = 0;
    for (const auto& kv : page->delays())
        if (kv.second > 0) ++answered;
    bool all_done = shown;
    std::printf("N = %d nodes (%s, Qt %s)\n", n, qPrintable(app.platformName()), qVersion());
    std::printf("  %-34s %s\n", "", "longest UI stall (UI thread ran)   peak RSS in the phase");
    for (const Row& r : rows) {
        std::printf("  %-34s %5lld ms (%4lld ms)                %6.1f MB%s\n", r.phase.c_str(),
                    r.stall, r.busy, r.peak_kb / 1024.0, r.ok ? "" : "  (did not finish)");
        all_done = all_done && r.ok;
    }
    std::printf("  %-34s %lld ms\n", "first rows after the page switch",
                static_cast<long long>(first_rows_ms));
    std::printf("  %-34s %.1f s (%zu answered)\n", "whole-group latency test", test_s, answered);
    std::printf("  %-34s %.1f s more after the page opened\n", "first (automatic) test",
                auto_test_s);
    std::printf("  %-34s %.1f MB\n", "peak resident memory", run_peak_kb / 1024.0);
    if (!all_done) std::printf("  a phase did not finish: no valid run\n");
    std::fflush(stdout);

    // A core that ended early says why in its log.
    std::ifstream core_log(utils::app_dir() + "/runtime/mihomo.log");
    std::string line, tail;
    while (std::getline(core_log, line))
        if (line.find("level=error") != std::string::npos ||
            line.find("Traceback") != std::string::npos || line.find("Error") == 0)
            tail += "  core: " + line + "\n";
    std::fputs(tail.c_str(), stdout);

    delete win;
    panel.kill();
    panel.waitForFinished();
    return all_done ? 0 : 1;
}

// Copies this program and the core stand-in into a fresh temporary folder and runs the copy.
int run_in_private_folder(int n, bool at_once) {
    char tmpl[] = "/tmp/quillvane-nodes-scale-XXXXXX";
    const fs::path root = mkdtemp(tmpl);
    const fs::path bin = root / "bin";
    fs::create_directories(bin / "core");
    fs::create_directories(bin / "runtime");
    fs::create_directories(root / "data");
    fs::create_directories(root / "config");
    std::ofstream(bin / "runtime" / "geoip.metadb");
    const fs::path self = fs::read_symlink("/proc/self/exe");
    fs::copy_file(self, bin / "bench_nodes_scale");
    fs::copy_file(fs::path(QUILLVANE_SOURCE_DIR) / "sim" / "core_sim.py", bin / "core" / "mihomo");
    fs::permissions(bin / "core" / "mihomo", fs::perms::owner_all);
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string exe = (bin / "bench_nodes_scale").string();
        const std::string count = std::to_string(n);
        execl(exe.c_str(), exe.c_str(), at_once ? "--child-at-once" : "--child", count.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::error_code ec;
    fs::remove_all(root, ec);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child") return child(std::atoi(argv[2]), false);
    if (argc == 3 && std::string(argv[1]) == "--child-at-once")
        return child(std::atoi(argv[2]), true);
    bool at_once = false;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--connect-at-once")
            at_once = true;
        else
            counts.push_back(std::max(1, std::atoi(argv[i])));
    }
    if (counts.empty()) counts = {5000, 20000, 50000};
    int rc = 0;
    for (int n : counts) rc |= run_in_private_folder(n, at_once);
    return rc;
}
