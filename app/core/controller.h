#pragma once
// Owns the proxy core: stale-core cleanup, runtime profile, the hidden child process, readiness,
// the system proxy and the traffic monitor; and every REST call to its controller (the queries
// are in controller_queries.cpp).
// Thread-safe: one mutex over the fields, never held across a network call, a sleep, a process
// wait or a monitor join.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/http.h"
#include "app/base/json.h"
#include "app/base/logger.h"
#include "app/core/node_model.h"
#include "app/core/system_proxy.h"
#include "app/platform/files.h"
#include "app/platform/process.h"

class TrafficMonitor;

class CoreController {
  public:
    CoreController();
    // Stops a core that is still running.
    ~CoreController();
    CoreController(const CoreController&) = delete;
    CoreController& operator=(const CoreController&) = delete;

    // A fresh 32-hex controller secret from the secure random source.
    static std::string new_secret();
    // Path of the first core executable candidate in the core folders (app_paths.h): beside the
    // program when portable; empty when none exists.
    static std::string find_exe();
    // The folder `runtime` beside the `core` folder of the program (absolute); an installed
    // client's runtime folder under $XDG_RUNTIME_DIR.
    static std::string runtime_dir();
    // The folder `runtime` beside the `core` folder of exe (absolute); an installed client's
    // runtime folder under $XDG_RUNTIME_DIR.
    static std::string runtime_dir_for(const std::string& exe);
    // The core's output log (mihomo.log) in the runtime folder runtime.
    static std::string log_path_in(const std::string& runtime);
    // The core's output log of this program: in runtime_dir().
    static std::string log_path();

    // Ends processes named like a core that listen on the controller port; returns their ids.
    std::vector<int> kill_stale_cores(int keep_pid = -1);

    // Downloads the subscription at url, writes the runtime profile and starts the core; with
    // enable_proxy false (the node preview) the system proxy stays as it is. Returns true once
    // the controller answers; throws std::runtime_error (or SubscriptionError) otherwise.
    // stops_seen, from stop_count() when the caller decided to start, makes a stop that came
    // in between win: the start then ends with an error and leaves nothing on.
    bool start(const std::string& url, bool enable_proxy = true,
               std::optional<unsigned long long> stops_seen = std::nullopt);
    // Ends everything start began; never throws. False when the system proxy could not be
    // switched off (the rest still ended): stop_error() then says so in the user's words,
    // with what to set by hand.
    bool stop() noexcept;
    // The failure of the last stop, empty when it switched everything off.
    std::string stop_error() const;
    // How many times stop was called.
    unsigned long long stop_count() const;
    // Started by this controller, the process exists and has not exited.
    bool alive();
    // The controller answers /version.
    bool ping();
    std::string download_subscription(const std::string& url, double timeout = 25);
    // The main group's nodes of the subscription at url, read without a core (a new download
    // each time). Raises what the download or the reader raises.
    std::vector<nodes::Node> subscription_nodes(const std::string& url);
    // A connect right after a preview start of the same URL takes the text the preview
    // downloaded instead of downloading it again, when that is at most this old.
    static constexpr int FRESH_SECONDS = 120;
    // Forgets a kept subscription text that is no longer fresh (the watchdog calls it).
    void forget_stale_subscription();

    // Node queries; they never throw and answer empty, false or zero on failure.
    // The `proxies` object of GET /proxies.
    FastJson proxies();
    // Name of the group the user chooses in, empty when none.
    std::string main_group();
    // Node records {name, type, delay} of the main group.
    Json nodes();
    // Node name -> latency in ms of a group test (group empty: the main group).
    Json group_delay(const std::string& group = "", int timeout_ms = 5000);
    // Switches group (empty: the main group) to node name.
    bool select(const std::string& name, const std::string& group = "");
    // Sets the core's proxy mode: "global", else "rule".
    bool set_mode(const std::string& mode);
    // (upload, download) in bytes per second.
    std::pair<double, double> traffic_speed();

    // One GET /proxies read into the compact model: the main group (cached as main_group
    // does), its type, its current member and its nodes. Meant for worker threads.
    nodes::Snapshot node_snapshot();
    // The current member of group (GET /proxies/{group}); empty when unknown.
    std::string group_now(const std::string& group);
    // Latency of one node (GET /proxies/{name}/delay) in ms; 0 on a time-out or any failure.
    long long node_delay(const std::string& name, int timeout_ms = 5000);
    // Tests names with at most `concurrency` requests in flight and hands each result to
    // on_result as it arrives (on the testing threads); stops early once cancel is set.
    using DelayFn = std::function<void(const std::string& name, long long ms)>;
    void test_nodes(const std::vector<std::string>& names, const DelayFn& on_result,
                    int concurrency = DELAY_CONCURRENCY, int timeout_ms = 5000,
                    const std::atomic<bool>* cancel = nullptr);
    // Latency requests in flight at once during a test node by node.
    static constexpr int DELAY_CONCURRENCY = 32;
    // Groups up to this size are tested by the core as a whole (one request); larger ones node
    // by node, since the core would open a connection for every member at once.
    static constexpr std::size_t GROUP_TEST_MAX = 256;
    // The latency test of the main group, whose members are names: results (ms above 0) go to
    // on_result as they arrive. After a whole-group test of a url-test or fallback group, which
    // drops the group's fixed choice in the core, the choice made through select is put back.
    void test_main_group(const std::vector<std::string>& names, const DelayFn& on_result,
                         const std::atomic<bool>* cancel = nullptr);

    // Field reads for the windows.
    bool running() const;
    bool proxy_on() const;
    std::string api() const;
    std::string controller_secret() const;
    // The traffic monitor of the current core is running.
    bool monitor_alive() const;
    // Process id of the core this controller runs, -1 when none.
    int core_pid() const;
    // The group names of the current profile, in profile order.
    std::vector<std::string> group_order() const;
    // The reason picked from mihomo.log: its last fatal or error line, else its last line.
    std::string _log_error() const;
    // The estimate from /connections used when the monitor does not run.
    std::pair<double, double> _speed_from_connections();

  private:
    // A downloaded subscription text and when it came.
    struct Fetched {
        std::string url;
        std::string text;
        std::chrono::steady_clock::time_point at;
    };
    // The kept text of url while fresh (taken out), else a new download.
    Fetched _fetch(const std::string& url, double timeout);
    // Offers fetched to the next start while it is fresh.
    void _keep(Fetched fetched);

    // Starts the traffic monitor for the core of generation, unless a stop came meanwhile.
    void _start_monitor(unsigned long long generation);
    void _stop_monitor();
    // (base URL, controller secret) of the current start.
    std::pair<std::string, std::string> _endpoint() const;
    static http::Headers _auth(const std::string& secret);
    // Options of one controller call: the bearer secret and one time-out for connect and read.
    static http::Options _call(const std::string& secret, double timeout_s);

    std::mutex start_mutex_;  // serialises start; never taken by stop or the queries
    // Held while a large document is built and read (a subscription, the profile, a /proxies
    // answer): two of them at once would add up in the peak memory. Never held across a
    // download or a wait for the core.
    std::mutex documents_mutex_;
    mutable std::mutex mutex_;
    std::optional<Fetched> fresh_;  // under mutex_
    std::optional<platform::Child> process_;
    std::string api_;
    WindowsProxy win_proxy_;
    bool running_ = false;
    bool proxy_on_ = false;
    std::optional<std::string> main_group_;
    std::vector<std::string> group_order_;
    platform::File log_file_;  // mihomo.log; closed when the output goes to the null device
    std::string log_path_;
    std::string core_runtime_;  // runtime folder of the running core, holding its record
    std::map<std::string, std::pair<long long, long long>> conn_bytes_;
    std::optional<double> conn_ts_;
    std::shared_ptr<TrafficMonitor> monitor_;
    std::string controller_secret_;
    // The last choice select made: its group and member, for the core of `generation`.
    struct Choice {
        unsigned long long generation = 0;
        std::string group, name;
    };
    Choice choice_;
    void _remember_choice(const std::string& group, const std::string& name);
    // Bumped by every start and stop, so that an answer that arrives late is not cached into
    // the state of the next core.
    unsigned long long generation_ = 0;
    unsigned long long stops_ = 0;  // calls of stop; a start's own clean-up does not count
    // Ends everything start began; the failure to switch the system proxy off, else empty.
    std::string _halt() noexcept;
    // Switches the system proxy off; logged, and the message for the user, on failure.
    std::string _release_proxy() noexcept;
    std::string stop_error_;
    // A /proxies read: failure empty when it succeeded. Failures are logged, repeated ones
    // once a minute.
    void _proxies_read(const std::string& failure);
    static constexpr const char* NO_ANSWER = "核心控制接口无响应";
    logger::RepeatedWarning proxies_warning_{"core"};
};
