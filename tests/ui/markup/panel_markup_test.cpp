// Text that comes from the panel or a subscription shows as written in every page and dialog:
// markup in it is never rendered (no huge red letters, no local picture loaded).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <memory>

#include "app/base/json.h"
#include "app/base/storage.h"
#include "app/base/task_runner.h"
#include "app/panel/record_json.h"
#include "app/ui/dialogs/message_dialog.h"
#include "app/ui/login/login_window.h"
#include "app/ui/pages/dashboard/dashboard_page.h"
#include "app/ui/pages/mine/mine_page.h"
#include "app/ui/pages/nodes/nodes_page.h"
#include "app/ui/pages/order/order_context.h"
#include "app/ui/pages/order/order_dialog.h"
#include "app/ui/pages/order/payment_dialog.h"
#include "app/ui/pages/service/download_dialog.h"
#include "app/ui/pages/service/service_dialog.h"
#include "app/ui/pages/store/store_page.h"
#include "app/ui/pages/tickets/ticket_detail_dialog.h"
#include "app/ui/pages/tickets/ticket_dialog.h"
#include "app/ui/pages/update/update_context.h"
#include "app/ui/pages/update/update_dialog.h"
#include "app/ui/style/qt_text.h"
#include "tests/support/testenv.h"
#include "tests/ui/login/panel_fixture.h"
#include "tests/ui/pages/page_fakes.h"
#include "tests/ui/support/ticket_host.h"

namespace {

const QString MARKUP = QStringLiteral(
    "<font color=red size=7><b>RT</b></font><img src=\"file:///tmp/quillvane-markup/x.png\">");
const std::string M = ss(MARKUP);

// What a label or a tip puts on screen: rich text as Qt reads it, other text as it is.
QString displayed(const QString& text, Qt::TextFormat format) {
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

struct Seen {
    int literal = 0;       // places that show the whole markup as text
    QStringList rendered;  // places that show "RT" without its tags
};

// Every label, tool tip, button and list entry of the tree that shows the marker "RT" must
// show the whole markup as its text.
Seen walk(QWidget* root) {
    Seen seen;
    auto look = [&seen](const QString& shown, const QString& where) {
        if (!shown.contains(QLatin1String("RT"))) return;
        if (shown.contains(MARKUP))
            ++seen.literal;
        else
            seen.rendered << where + QStringLiteral(": ") + shown;
    };
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all) {
        const QString name = QString::fromLatin1(w->metaObject()->className());
        if (auto* label = qobject_cast<QLabel*>(w))
            look(displayed(label->text(), label->textFormat()), name);
        if (auto* button = qobject_cast<QAbstractButton*>(w)) look(button->text(), name);
        if (!w->toolTip().isEmpty())
            look(displayed(w->toolTip(), Qt::AutoText), name + QStringLiteral(" tip"));
        auto* view = qobject_cast<QAbstractItemView*>(w);
        if (!view || !view->model()) continue;
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            const QModelIndex i = view->model()->index(r, 0);
            look(i.data(Qt::DisplayRole).toString(), name + QStringLiteral(" row"));
            look(displayed(i.data(Qt::ToolTipRole).toString(), Qt::AutoText),
                 name + QStringLiteral(" row tip"));
        }
    }
    return seen;
}

// The markup shows literally in at least `places` spots of w and is rendered nowhere.
void expect_literal(QWidget& w, int places, const char* what) {
    w.show();
    QTest::qWait(1);
    const Seen seen = walk(&w);
    EXPECT_TRUE(seen.rendered.isEmpty()) << what << ": " << ss(seen.rendered.join("\n"));
    EXPECT_GE(seen.literal, places) << what;
}

struct OrderHost : OrderContext {
    std::shared_ptr<ApiClient> client = std::make_shared<ApiClient>();
    std::shared_ptr<ApiClient> api() override { return client; }
    std::string auth_data() override { return ""; }
    void run_task(QObject* owner, Task fn, DoneFn on_ok, FailFn on_fail,
                  DoneFn on_expired) override {
        run_on(runner, "order", owner, std::move(fn), std::move(on_ok), std::move(on_fail),
               std::move(on_expired));
    }
    void on_relogin() override {}
    void reload_after_checkout() override {}

    QObject context;
    TaskRunner runner{&context};
};

struct QuietUpdateHost : UpdateContext {
    void request_quit_for_update() override {}
};

class PanelMarkup : public ::testing::Test {
  protected:
    void SetUp() override {
        panel::origin();
        panel::reset();
        testenv::reset_state();
        MessageDialog::end_script();
        MessageDialog::script();
    }
    void TearDown() override {
        panel::reset();
        MessageDialog::end_script();
    }
    // The panel answers route with {"data": data}.
    static void answer(const std::string& route, const Json& data) {
        panel::set_switch("fail:" + route, "data:" + data.dump());
    }

    const Json plan{{"id", 1},
                    {"name", M},
                    {"content", M},
                    {"month_price", 1000},
                    // No tier of the plan-name table: the panel's own name is the one shown.
                    {"transfer_enable", 123},
                    {"capacity_limit", M}};
    const Json order{{"trade_no", M},        {"plan", plan}, {"period", "month_price"},
                     {"total_amount", 1000}, {"status", 0},  {"created_at", 1700000000}};
};

TEST_F(PanelMarkup, PagesShowPanelAndSubscriptionTextAsWritten) {
    FakeDashboardHost dash_host;
    DashboardPage dashboard(&dash_host);
    dashboard.update_subscription(
        sub_of(Json{{"plan", plan}, {"email", M}, {"transfer_enable", 1}}));
    dashboard.set_connected(true);
    dashboard.set_node(MARKUP);  // node names come from the subscription
    expect_literal(dashboard, 2, "dashboard");

    FakeNodesHost nodes_host;
    NodesPage nodes(&nodes_host);
    nodes.set_node_list(std::vector<nodes::Node>{{M, "ss", 120}}, MARKUP);
    expect_literal(nodes, 2, "nodes");

    FakeStoreHost store_host;
    StorePage store(&store_host);
    store.set_plans(plans_of(Json::array({plan})));
    expect_literal(store, 1, "store");

    FakeMineHost mine_host;
    MinePage mine(&mine_host);
    mine.set_user(info_of(Json{{"email", M}, {"uuid", M}, {"balance", 0}}),
                  sub_of(Json{{"plan", plan}}));
    mine.set_orders(orders_of(Json::array({order})));
    expect_literal(mine, 4, "mine");
}

TEST_F(PanelMarkup, DialogsShowPanelTextAsWritten) {
    OrderHost order_host;
    OrderDialog order_dialog(&order_host, records::read<PlanRecord>(plan));
    expect_literal(order_dialog, 1, "order");

    PaymentDialog payment(&order_host, MARKUP);
    payment.on_loaded(
        records::read<OrderDetail>(order),
        records::read_list<PaymentMethod>(Json::array({{{"id", 1}, {"name", M}, {"payment", M}}})));
    expect_literal(payment, 1, "payment");

    // Tickets as the panel answers them.
    FakeTicketHost ticket_host;
    const Json ticket{{"id", 1}, {"subject", M}, {"status", 0}, {"created_at", 1700000000}};
    answer("user/ticket/fetch", Json::array({ticket}));
    TicketDialog tickets(&ticket_host);
    tickets.switch_tab(QStringLiteral("list"));
    ASSERT_TRUE(wait_until([&] { return tickets.tickets().size() == 1; }));
    expect_literal(tickets, 1, "ticket list");

    Json detail_record = ticket;
    detail_record["message"] = Json::array({{{"message", M}, {"is_me", false}}});
    answer("user/ticket/fetch", detail_record);
    TicketDetailDialog detail(&ticket_host, records::read<TicketRecord>(ticket));
    ASSERT_TRUE(wait_until([&] { return detail.message_count() == 1; }));
    expect_literal(detail, 2, "ticket detail");

    QuietUpdateHost update_host;
    UpdateDialog update(&update_host,
                        Json{{"version", "1.0.1"}, {"message", M}, {"url", ""}, {"force", false}});
    expect_literal(update, 1, "update");

    MessageDialog refusal(nullptr, u8("下单失败"), MARKUP, QStringLiteral("warn"));
    expect_literal(refusal, 1, "message");

    // The service and download dialogs show no panel text; a discovery value with markup
    // renders nowhere there either.
    storage::set(storage::Key::CachedConfig, Json{{"crisp_id", M}});
    ServiceDialog service;
    expect_literal(service, 0, "service");
    DownloadDialog download;
    expect_literal(download, 0, "download");
}

// The panel's refusal of a sign-in is shown in the login window's hint line as written.
TEST_F(PanelMarkup, LoginWindowShowsThePanelsRefusalAsWritten) {
    panel::set_switch("fail",
                      Json{{"passport/auth/login", "answer:500:" + Json{{"message", M}}.dump()}});
    LoginWindow win;
    win.show();
    ASSERT_TRUE(wait_until([&] { return win.running_tasks() == 0; }, 15000));
    win.findChild<QLineEdit*>(QStringLiteral("emailEdit"))->setText(u8(panel::DEMO_EMAIL));
    win.findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(u8(panel::DEMO_PASSWORD));
    win.findChild<QPushButton*>(QStringLiteral("loginButton"))->click();
    ASSERT_TRUE(wait_until([&] { return win.hint_text().contains(QLatin1String("RT")); }, 15000));
    expect_literal(win, 1, "login");
}

}  // namespace
