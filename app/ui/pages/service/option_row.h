#pragma once
// One choice of the mobile download dialog: the whole card is the button.
#include <QString>

#include "app/ui/pages/service/icon_row.h"

class OptionRow : public IconRow {
    Q_OBJECT
  public:
    OptionRow(const QString& icon_kind, const QString& title, const QString& desc,
              QWidget* parent = nullptr);

    void set_desc(const QString& text);
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

  signals:
    void clicked();

  private:
    IconView* chevron_ = nullptr;
};
