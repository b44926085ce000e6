#pragma once
// The repair card: previews the two repair actions; a press asks which one to run.
#include "app/ui/style/qt_compat.h"
#include "app/ui/style/theme.h"
#include "app/ui/widgets/card.h"

class DashboardContext;
class IconBox;
class IconView;
class QLabel;

class FixCard : public Card {
    Q_OBJECT
  public:
    FixCard(DashboardContext* ctx, QWidget* parent = nullptr);

    void apply_theme(const theme::OptPalette& c = std::nullopt) override;
    // Asks for the repair to run and runs it.
    void choose_fix();

  protected:
    void enterEvent(EnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

  private:
    struct Row {
        IconBox* icon;
        QLabel* name;
        QLabel* desc;
        IconView* chevron;
    };
    void set_hover(bool hover);

    DashboardContext* ctx_;
    bool hover_ = false;
    QLabel* title_ = nullptr;
    QLabel* hint_ = nullptr;
    QList<Row> rows_;
};
