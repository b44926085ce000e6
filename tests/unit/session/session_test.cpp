// The Session without any window, against the panel and core stand-ins: the connect gates and
// the connect itself, node switches clicked quickly, a disconnect during a connect, and a
// logout that an answer of the account before arrives after.
#include "app/session/session.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/base/logger.h"
#include "app/base/storage.h"
#include "app/core/controller.h"
#include "app/core/system_proxy.h"
#include "app/panel/api.h"
#include "app/platform/process.h"
#include "app/session/session_probe.h"
#include "tests/support/core_stand_in.h"
#include "tests/support/testenv.h"
#include "tests/support/wait.h"
#include "tests/ui/login/panel_fixture.h"

namespace {

using testenv::wait_until;

Json demo_session() {
    ApiClient client;
    const Json payload = client.login(panel::DEMO_EMAIL, panel::DEMO_PASSWORD);
    return Json{{"auth_data", payload.value("auth_data", "")},
                {"token", payload.value("token", "")}};
}

// Holds one Session for a test and brings the surroundings back to a known state before and after
// it: stored data, panel switches, core executable, system proxy and the core's port. Tests drive
// the Session through its calls, and wait_until watches for the results, which arrive later from
// tasks and from the panel.
class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testenv::reset_state();
        panel::origin();
        panel::reset();
        testenv::install_core_stand_in();
        WindowsProxy::disable();
        // A core left over from an earlier test would hold port 9097, which the next core needs
        // and which a later check expects to be free. A killed process can keep its port for a
        // moment, hence the wait of up to 5 seconds.
        for (int pid : platform::listening_pids(9097)) platform::kill_process(pid);
        wait_until([] { return platform::listening_pids(9097).empty(); }, 5000);
    }
    void TearDown() override {
        // The pointer is still null if a test ended before creating its Session. Otherwise a
        // running start or stop is given time to finish first, so that shut_down and the
        // destructor do not meet it halfway.
        if (session) {
            wait_until([&] { return !session->starting() && !session->stopping(); });
            session->shut_down();
        }
        // The Session goes before the last proxy reset, so the proxy is switched off after its
        // owner is gone and the next test begins with it off.
        session.reset();
        WindowsProxy::disable();
    }
    // A signed-in session whose subscription has arrived.
    Session& open() {
        // The login is stored before the Session is built, so the storage and the record handed to
        // the constructor name the same account.
        const Json record = demo_session();
        storage::set(storage::Key::AuthData, record["auth_data"]);
        storage::set(storage::Key::IsLogin, true);
        session = std::make_unique<Session>(record);
        session->load_subscription();
        // The subscription comes as a later answer, and tests that connect need it for the gates.
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns one.
        EXPECT_TRUE(wait_until([&] { return !session->subscription().empty(); }));
        return *session;
    }
    // Returns false at once if a gate refuses. The end of starting() alone does not mean success,
    // as a failed start ends it too, so the state is checked after the wait.
    bool connect_and_wait() {
        if (session->connect() != Session::ConnectGate::Started) return false;
        return wait_until([&] { return !session->starting(); }) &&
               session->state() == Session::Connection::Connected;
    }
    std::string log() { return testenv::read_file(logger::log_path()); }

    // Null until the test creates it, through open() or by itself; TearDown shuts it down and
    // frees it.
    std::unique_ptr<Session> session;
};

// A refused connect gives its answer as the return value alone: no start begins and no hint is
// sent.
TEST_F(SessionTest, ConnectGatesComeBeforeAnyStart) {
    open();
    struct Case {
        const char* what;
        Json record;  // the loaded record put in place (null: the panel's)
        // Whether the core executable is in place for this row.
        bool core;
        Session::ConnectGate gate;
    };
    // A copy, since the rows overwrite the Session's own record; it serves the first row and is
    // put back at the end.
    const Json loaded = session->subscription();
    const std::vector<Case> cases = {
        {"no core executable", Json(), false, Session::ConnectGate::NoCore},
        {"no plan", Json{{"plan_id", 0}, {"subscribe_url", "http://127.0.0.1:1/s"}}, true,
         Session::ConnectGate::NoPlan},
        {"expired", Json{{"plan_id", 3}, {"expired_at", 1}, {"subscribe_url", "http://x/s"}}, true,
         Session::ConnectGate::NoPlan},
        {"no subscription URL", Json{{"plan_id", 3}}, true, Session::ConnectGate::NoSubscription},
    };
    // A row fails at one gate. Both plan rows carry a subscription URL, so a missing URL cannot be
    // what stops them; the expired row has a plan, but its expired_at of 1 is long past. The last
    // row has plan 3 and no expired_at and still gets past the plan gate, so a missing expiry does
    // not count as expired.
    for (const Case& c : cases) {
        SessionProbe(*session).sub_data() = c.record.is_null() ? loaded : c.record;
        if (c.core)
            testenv::install_core_stand_in();
        else
            std::filesystem::remove(testenv::core_stand_in_path());
        // A new spy for each row, so its count starts at zero.
        QSignalSpy hints(session.get(), &Session::hint);
        EXPECT_EQ(session->connect(), c.gate) << c.what;
        EXPECT_FALSE(session->starting()) << c.what;
        EXPECT_EQ(hints.count(), 0) << c.what;
    }
    testenv::install_core_stand_in();
    SessionProbe(*session).sub_data() = loaded;
}

TEST_F(SessionTest, ConnectReportsInOrderThenDisconnectStopsEverything) {
    open();
    // The spies must be in place before connect(), which sends its first hint before it returns.
    QSignalSpy states(session.get(), &Session::state_changed);
    QSignalSpy hints(session.get(), &Session::hint);
    QSignalSpy connected(session.get(), &Session::connected);
    QSignalSpy counts(session.get(), &Session::nodes_changed);
    ASSERT_EQ(session->connect(), Session::ConnectGate::Started);
    EXPECT_TRUE(session->starting());
    // A second press while the start runs starts nothing.
    EXPECT_EQ(session->connect(), Session::ConnectGate::Busy);
    // Two calls were made and one hint came, so the Busy answer is silent. No wait is needed, as
    // the hint belongs to the call itself.
    ASSERT_EQ(hints.count(), 1);
    EXPECT_EQ(hints[0][0].toString(), QString::fromUtf8("正在连接..."));
    ASSERT_TRUE(wait_until([&] { return !session->starting(); }));
    ASSERT_EQ(session->state(), Session::Connection::Connected);
    // One change for the whole start: the time in between shows in starting(), not as a state of
    // its own.
    ASSERT_EQ(states.count(), 1);
    EXPECT_EQ(states[0][0].value<Session::Connection>(), Session::Connection::Connected);
    ASSERT_EQ(connected.count(), 1);
    EXPECT_EQ(connected[0][0].toString(), QString::fromUtf8("自动选择"));
    // The node list may arrive after the connected signal, so it gets its own wait.
    ASSERT_TRUE(wait_until([&] { return counts.count() > 0; }));
    EXPECT_GT(counts.last()[0].toInt(), 0);
    // The signal carries the size of the list, which has to be in place by the time the signal is
    // handled.
    EXPECT_EQ(static_cast<int>(session->node_list().size()), counts.last()[0].toInt());
    EXPECT_TRUE(WindowsProxy::is_enabled());
    EXPECT_GT(storage::get_int(storage::Key::VpnConnectTime), 0);

    QSignalSpy disconnected(session.get(), &Session::disconnected);
    session->disconnect();
    // The signal and the Idle state are there as soon as disconnect() returns, while the stop may
    // still be running.
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_EQ(states.last()[0].value<Session::Connection>(), Session::Connection::Idle);
    EXPECT_EQ(session->state(), Session::Connection::Idle);
    // The stop itself runs on a task; the proxy is off and the core gone once it is done.
    ASSERT_TRUE(wait_until([&] { return !session->stopping(); }));
    EXPECT_FALSE(WindowsProxy::is_enabled());
    EXPECT_FALSE(session->core()->running());

    // A connect pressed while the stop still runs starts once it is done.
    ASSERT_TRUE(connect_and_wait());
    session->disconnect();
    // The stop is still running here, yet the answer is Started and not Busy.
    ASSERT_EQ(session->connect(), Session::ConnectGate::Started);
    // Both flags have to fall: waiting for the stop alone could read the state before the new
    // start has finished.
    ASSERT_TRUE(wait_until([&] { return !session->starting() && !session->stopping(); }));
    EXPECT_EQ(session->state(), Session::Connection::Connected);
    EXPECT_TRUE(WindowsProxy::is_enabled());
}

TEST_F(SessionTest, AFailedStartCarriesItsKind) {
    struct Case {
        const char* what;
        Json fail;  // the panel stand-in's failure switch for the subscription host
        FailureKind kind;
        // Compared as a beginning, since the text after it can differ with the failure.
        const char* hint_prefix;
    };
    const std::vector<Case> cases = {
        {"empty subscription", Json{{"client/subscribe", "empty"}}, FailureKind::Subscription,
         "未获取到节点，请先订阅套餐"},
        {"host refuses", Json{{"client/subscribe", "500"}}, FailureKind::Other, "连接失败："},
    };
    open();
    // The rows share one Session, so the second also shows that a failed start leaves it able to
    // connect again.
    for (const Case& c : cases) {
        panel::set_switch("fail", c.fail);
        QSignalSpy failed(session.get(), &Session::connect_failed);
        QSignalSpy hints(session.get(), &Session::hint);
        QSignalSpy connected(session.get(), &Session::connected);
        ASSERT_EQ(session->connect(), Session::ConnectGate::Started) << c.what;
        ASSERT_TRUE(wait_until([&] { return !session->starting(); }, 60000)) << c.what;
        ASSERT_EQ(failed.count(), 1) << c.what;
        // The signal's argument is stored in a QVariant and has to be taken out as a Failure.
        const Failure f = failed[0][0].value<Failure>();
        EXPECT_EQ(f.kind, c.kind) << c.what << ": " << f.message.toStdString();
        EXPECT_FALSE(f.message.isEmpty()) << c.what;
        // The last hint is the one that counts, as the start has already sent its connecting hint
        // to the same spy.
        EXPECT_TRUE(hints.last()[0].toString().startsWith(QString::fromUtf8(c.hint_prefix)))
            << c.what << ": " << hints.last()[0].toString().toStdString();
        EXPECT_EQ(connected.count(), 0) << c.what;
        EXPECT_EQ(session->state(), Session::Connection::Idle) << c.what;
        EXPECT_FALSE(WindowsProxy::is_enabled()) << c.what;
    }
}

TEST_F(SessionTest, QuickSwitchClicksEndOnTheLastNode) {
    open();
    ASSERT_TRUE(connect_and_wait());
    QSignalSpy taken(session.get(), &Session::node_taken);
    std::vector<std::pair<std::string, bool>> answers;
    // No event loop runs between the clicks. 香港 01 goes out, 香港 02 waits behind it, and 美国 01
    // takes the waiting place, so 香港 02 is answered false first. The callback copies name because
    // the loop variable changes.
    for (const char* name : {"🇭🇰 香港 01", "🇭🇰 香港 02", "🇺🇸 美国 01"})
        session->select_node(QString::fromUtf8(name),
                             [&answers, name](bool ok) { answers.emplace_back(name, ok); });
    ASSERT_TRUE(wait_until([&] { return answers.size() == 3; }, 15000));
    // The click overtaken while the first switch was out is dropped; the last one is sent.
    EXPECT_EQ(answers[0], std::make_pair(std::string("🇭🇰 香港 02"), false));
    EXPECT_EQ(answers[1], std::make_pair(std::string("🇭🇰 香港 01"), true));
    EXPECT_EQ(answers[2], std::make_pair(std::string("🇺🇸 美国 01"), true));
    // Three clicks but two signals: the dropped one never reached the core.
    ASSERT_EQ(taken.count(), 2);
    EXPECT_TRUE(taken.last()[1].toBool()) << "taken by the core";
    // Asks the core itself which node its main group uses, so the check does not rest on the
    // Session's own record.
    EXPECT_EQ(session->core()->proxies()[session->core()->main_group()]["now"], "🇺🇸 美国 01");
    EXPECT_EQ(storage::get_str(storage::Key::SelectedNode), "🇺🇸 美国 01");
    EXPECT_EQ(session->current_node(), QString::fromUtf8("🇺🇸 美国 01"));

    // A node the core refuses is reported and keeps the choice.
    QSignalSpy refused(session.get(), &Session::switch_refused);
    // Starts as true so that the false below can only have come from the callback.
    bool answer = true, answered = false;
    session->select_node(QStringLiteral("no such node"), [&](bool ok) {
        answer = ok;
        answered = true;
    });
    ASSERT_TRUE(wait_until([&] { return answered; }, 15000));
    EXPECT_FALSE(answer);
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(storage::get_str(storage::Key::SelectedNode), "🇺🇸 美国 01");
}

TEST_F(SessionTest, DisconnectDuringConnectLeavesNothingOn) {
    open();
    // The subscription host is slow: the disconnect comes while the connect still downloads.
    panel::set_switch("fail", Json{{"client/subscribe", "slow:2"}});
    QSignalSpy failed(session.get(), &Session::connect_failed);
    QSignalSpy connected(session.get(), &Session::connected);
    ASSERT_EQ(session->connect(), Session::ConnectGate::Started);
    // Gives the connect time to begin its download; qWait keeps the event loop running meanwhile.
    QTest::qWait(400);
    session->disconnect();
    ASSERT_TRUE(wait_until([&] { return !session->starting() && !session->stopping(); }));
    // Long enough for a start that went on regardless to have answered and switched.
    QTest::qWait(1500);
    EXPECT_EQ(connected.count(), 0);
    EXPECT_EQ(failed.count(), 0) << "a connect the user took back is no failure";
    EXPECT_EQ(session->state(), Session::Connection::Idle);
    EXPECT_FALSE(WindowsProxy::is_enabled());
    // A listener on this port means a running core. It may need a moment to go, so the check waits
    // up to 3 seconds.
    EXPECT_TRUE(wait_until([] { return platform::listening_pids(9097).empty(); }, 3000))
        << "a core runs after the disconnect";
}

TEST_F(SessionTest, LogoutDropsTheLateAnswersOfTheAccountBefore) {
    // The Session is built here and not by open(), which would wait for the subscription; this
    // test needs it still on its way at the logout.
    const Json record = demo_session();
    storage::set(storage::Key::AuthData, record["auth_data"]);
    storage::set(storage::Key::IsLogin, true);
    session = std::make_unique<Session>(record);
    // Set before the two loads, so both answers are held back until after the logout.
    panel::set_switch("fail",
                      Json{{"user/getSubscribe", "slow:1.5"}, {"user/plan/fetch", "slow:1.5"}});
    QSignalSpy loaded(session.get(), &Session::subscription_loaded);
    QSignalSpy relogin(session.get(), &Session::relogin);
    bool plans_answered = false, plans_done = false;
    session->load_subscription();
    session->load_plans([&](const std::vector<PlanRecord>&) { plans_answered = true; }, {},
                        [&] { plans_done = true; });
    QTest::qWait(300);
    const int gen = session->account_generation();
    EXPECT_FALSE(session->end_account());
    EXPECT_GT(session->account_generation(), gen);
    // The closing callback runs even for a dropped answer, which makes it the sign that the plans
    // request is over while plans_answered stays false.
    ASSERT_TRUE(wait_until([&] { return plans_done; }, 15000));
    // The subscription answer is delayed by the same amount and has no closing callback here, so
    // it gets a little more time to arrive.
    QTest::qWait(300);
    EXPECT_EQ(loaded.count(), 0) << "the subscription of the account that left arrived";
    EXPECT_FALSE(plans_answered);
    EXPECT_TRUE(session->subscription().empty());
    // A late answer must not fill the cache again either, or the next account would find the old
    // one's subscription.
    EXPECT_TRUE(storage::get(storage::Key::CachedSubscribe).empty());
    EXPECT_EQ(storage::get_str(storage::Key::AuthData), "");

    // An expired-session answer of the account before is dropped too; the next one's counts.
    panel::set_switch("fail", Json{{"user/getSubscribe", "401"}});
    // Sent before begin_account, so the 401 that comes back belongs to the earlier account and
    // must not ask the new one to log in.
    session->load_subscription();
    session->begin_account(Json{{"auth_data", "other"}, {"token", ""}});
    // That something does not happen cannot be waited for, so a fixed time is given.
    QTest::qWait(1000);
    EXPECT_EQ(relogin.count(), 0);
    // The switch is still on, so this request of the new account gets the same 401, and now it
    // counts.
    session->load_subscription();
    ASSERT_TRUE(wait_until([&] { return relogin.count() == 1; }, 15000));
}

}  // namespace
