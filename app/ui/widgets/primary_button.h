#pragma once
#include "app/ui/widgets/outline_button.h"

// The main action button: brand gradient face, white text.
class PrimaryButton : public OutlineButton {
    Q_OBJECT
  public:
    explicit PrimaryButton(const QString& text, QWidget* parent = nullptr, int height = 44);

  protected:
    QString build_qss() const override;
};
