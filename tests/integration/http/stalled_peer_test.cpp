// A peer that answers one byte every two seconds never trips a read time-out; the stall rule and
// the deadlines end such a request with the network failure text, and the next try succeeds
// once the peer is fixed. The stall window is shortened here to keep the test quick.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/base/config.h"
#include "app/base/errors.h"
#include "app/base/http.h"
#include "app/base/storage.h"
#include "app/core/subscription.h"
#include "app/panel/api.h"
#include "tests/support/loopback_server.h"
#include "tests/support/testenv.h"

namespace {

using Clock = std::chrono::steady_clock;
using testenv::LoopbackServer;

const std::string DOCUMENT = R"({"code":1,"baseURL":"http://127.0.0.1:1/api/v1/"})";
const std::string RECORD = R"({"data":{"plan_id":1,"subscribe_url":"http://127.0.0.1:1/s"}})";
const std::string PROFILE = "proxies: [{name: A, type: ss, server: a.example, port: 1}]\n";

// Drips while `fixed` is false, answers at once when it is true; `paced` sends a moving body.
class Peer {
  public:
    Peer()
        : server_([this](int fd) {
              const std::string head = LoopbackServer::read_head(fd);
              const std::string body = head.find("config.php") != std::string::npos ? DOCUMENT
                                       : head.find("/sub") != std::string::npos     ? PROFILE
                                                                                    : RECORD;
              if (fixed) {
                  LoopbackServer::write_all(fd, LoopbackServer::http_answer(200, body));
                  return;
              }
              // The head at once, then the body: a byte every two seconds, or 8 KiB a second.
              const std::string answer =
                  LoopbackServer::http_answer(200, std::string(paced ? 40000 : 4000, ' ') + body);
              const std::size_t head_size = answer.find("\r\n\r\n") + 4;
              LoopbackServer::write_all(fd, answer.substr(0, head_size));
              const std::size_t step = paced ? 2048 : 1;
              for (std::size_t i = head_size; i < answer.size() && !closing; i += step) {
                  LoopbackServer::write_all(fd, answer.substr(i, step));
                  std::this_thread::sleep_for(std::chrono::milliseconds(paced ? 250 : 2000));
              }
          }) {}
    ~Peer() { closing = true; }
    std::string url(const std::string& path) const { return server_.url(path); }

    std::atomic<bool> fixed{false};
    std::atomic<bool> paced{false};
    std::atomic<bool> closing{false};

  private:
    LoopbackServer server_;
};

class StalledPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        testenv::reset_state();
        ApiClient::reset_manual_failures();
        http::set_stall_rule_for_tests({3.0, 1024});
    }
    void TearDown() override {
        http::set_stall_rule_for_tests(http::StallRule{});
        config::set_overrides(Json::object());
    }
    static double seconds_since(Clock::time_point t) {
        return std::chrono::duration<double>(Clock::now() - t).count();
    }
};

std::string api_error(const std::function<void()>& call) {
    try {
        call();
    } catch (const ApiError& e) {
        return e.what();
    }
    return "no ApiError";
}

}  // namespace

TEST_F(StalledPeer, PanelRequestEndsWithTheNetworkFailureAndRecovers) {
    Peer peer;
    storage::set(storage::Key::BaseUrl, peer.url("/api/v1/"));
    ApiClient api;
    const auto start = Clock::now();
    const std::string error = api_error([&] { api.get_subscribe("auth"); });
    EXPECT_EQ(error.rfind("网络异常：", 0), 0u) << error;
    EXPECT_LT(seconds_since(start), 15.0);

    peer.fixed = true;
    EXPECT_EQ(api.get_subscribe("auth").plan_id, 1);
}

TEST_F(StalledPeer, DiscoveryAsAWholeIsBounded) {
    Peer peer;
    config::set_overrides({{"CONFIG_URL", peer.url("/config.php/")},
                           {"BACKUP_CONFIG_URLS", {peer.url("/b/config.php/")}}});
    ApiClient api;
    api.discovery_deadline = 5.0;
    const auto start = Clock::now();
    const std::string error = api_error([&] { api.fetch_remote_config(); });
    EXPECT_EQ(error.rfind("配置获取失败：网络异常：", 0), 0u) << error;
    // Six candidates of at least three seconds each, cut off at the run's limit.
    EXPECT_LT(seconds_since(start), 9.0);

    peer.fixed = true;
    EXPECT_EQ(api.fetch_remote_config()["code"], 1);
}

TEST_F(StalledPeer, SubscriptionDownloadEndsAndAMovingOneCompletes) {
    Peer peer;
    const auto start = Clock::now();
    EXPECT_THROW(subscription::download_subscription_raw(peer.url("/sub"), 25, 0),
                 http::TransportError);
    EXPECT_LT(seconds_since(start), 15.0);

    // 8 KiB a second for five seconds stays above the rule's floor: slow is not stalled.
    peer.paced = true;
    EXPECT_NE(subscription::download_subscription_raw(peer.url("/sub"), 25, 0).find("proxies"),
              std::string::npos);
    peer.paced = false;
    peer.fixed = true;
    EXPECT_EQ(subscription::download_subscription_raw(peer.url("/sub"), 25, 0), PROFILE);
}

TEST(StallFigures, ADripEndsWellWithinAMinute) {
    // Connect, the longest silence before the first byte, then one stall window.
    const http::StallRule rule;
    EXPECT_LE(config::HTTP_TIMEOUT.first + config::HTTP_TIMEOUT.second + rule.window, 50.0);
    EXPECT_LE(ApiClient::DISCOVERY_DEADLINE, 50.0);
    EXPECT_LE(ApiClient::REQUEST_DEADLINE, 50.0);
    // A package on a link of a few kilobytes a second still arrives.
    EXPECT_LE(rule.min_bytes / rule.window, 100.0);
}
