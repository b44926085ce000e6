#pragma once
// What a page shows in place of its list when loading it failed: the cause, in the danger
// colour, and a "重试" button. An empty list and a failed load must not look alike.
#include <QString>
#include <QWidget>

#include "app/ui/style/theme.h"

class QBoxLayout;
class QLabel;
class QProgressBar;
class OutlineButton;

class LoadFailure : public QWidget, public theme::Themed {
    Q_OBJECT
  public:
    explicit LoadFailure(QWidget* parent = nullptr);

    // The cause as the user reads it (shown as written, never as markup).
    void set_message(const QString& message);
    QString message() const;
    QLabel* message_label() const { return message_; }
    OutlineButton* retry_button() const { return retry_; }
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;
    // The message's colour: danger, readable on the window and on a card.
    static QColor ink(const theme::Palette& c);

  signals:
    void retry();

  private:
    theme::Palette c_;
    QLabel* message_ = nullptr;
    OutlineButton* retry_ = nullptr;
};

// The three states a loaded list shows besides its rows: a thin busy bar and the failure
// (both hidden), and the empty note (shown), added to layout in that order.
struct ListStates {
    QProgressBar* loading = nullptr;
    QLabel* empty = nullptr;
    LoadFailure* failure = nullptr;
};
ListStates add_list_states(QWidget* parent, QBoxLayout* layout, const QString& empty_text);

// The busy bar's style: a thin accent line on nothing.
QString busy_bar_qss(const theme::Palette& c);
