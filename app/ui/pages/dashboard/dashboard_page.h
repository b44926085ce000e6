#pragma once
// The dashboard: connection state and control, proxy mode, live speed, plan usage, repairs.
// Keeps only the few values its host pushes in through the methods below; every action goes to
// the host through DashboardContext.
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/panel/records.h"
#include "app/ui/style/theme.h"

class ActionCard;
class ConnectCard;
class DashboardContext;
class ElidedLabel;
class FixCard;
class ModeSwitch;
class QScrollArea;
class SpeedCard;
class StatTile;

class DashboardPage : public QWidget, public theme::Themed {
    Q_OBJECT
  public:
    static constexpr int CARD_HEIGHT = 256;

    // Owns its context (the main window's adapter).
    explicit DashboardPage(std::unique_ptr<DashboardContext> ctx, QWidget* parent = nullptr);
    // Borrows its context (tests); ctx must outlive the page.
    explicit DashboardPage(DashboardContext* ctx, QWidget* parent = nullptr);
    ~DashboardPage() override;

    void set_connected(bool connected);
    void set_node(const QString& name, const std::optional<long long>& delay = std::nullopt);
    void set_node_count(long long count = 0);
    // Rates in bytes per second.
    void push_speed(double down, double up);
    void reset_speed();
    // The connect card's hint line (progress and failures of a connect).
    void set_hint(const QString& text);
    // "rule" or "global"; shown without emitting the switch's signal.
    void set_mode(const QString& mode);
    // A subscription record, or null/empty for none.
    void update_subscription(const SubscriptionRecord& sub = {});
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    void join_group();
    void open_download();

    QString _run_text() const;
    static QString _fmt_duration(long long seconds);

    // The connect card's hint line and its mode switch.
    ElidedLabel* sub_hint() const { return sub_hint_; }
    ModeSwitch* mode_switch() const { return mode_switch_; }

    // The parts, for tests and the screenshots.
    ConnectCard* connect_card() const { return connect_card_; }
    SpeedCard* speed_card() const { return speed_card_; }
    FixCard* fix_card() const { return fix_card_; }
    StatTile* remaining_tile() const { return remaining_tile_; }
    StatTile* used_tile() const { return used_tile_; }
    StatTile* days_tile() const { return days_tile_; }
    StatTile* nodes_tile() const { return nodes_tile_; }
    ActionCard* group_card() const { return group_card_; }
    ActionCard* download_card() const { return download_card_; }

    bool connected() const { return connected_; }
    double run_since() const { return run_since_; }

  private:
    void build();
    void refresh_node_values();
    void show_center();

    std::unique_ptr<DashboardContext> owned_ctx_;
    DashboardContext* ctx_ = nullptr;
    theme::Palette c_;
    QScrollArea* scroll_ = nullptr;
    ElidedLabel* sub_hint_ = nullptr;
    ModeSwitch* mode_switch_ = nullptr;
    ConnectCard* connect_card_ = nullptr;
    SpeedCard* speed_card_ = nullptr;
    FixCard* fix_card_ = nullptr;
    StatTile* remaining_tile_ = nullptr;
    StatTile* used_tile_ = nullptr;
    StatTile* days_tile_ = nullptr;
    StatTile* nodes_tile_ = nullptr;
    ActionCard* group_card_ = nullptr;
    ActionCard* download_card_ = nullptr;

    bool connected_ = false;
    QString node_;
    std::optional<long long> delay_;
    double run_since_ = 0;
};
