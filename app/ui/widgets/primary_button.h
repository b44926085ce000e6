#pragma once
#include <QColor>
#include <vector>

#include "app/ui/widgets/outline_button.h"

// The main action button: brand gradient face, white text.
class PrimaryButton : public OutlineButton {
    Q_OBJECT
  public:
    explicit PrimaryButton(const QString& text, QWidget* parent = nullptr, int height = 44);

    // The faces under the white label: gradient start and end, hover start and end (the
    // pressed face is the hover start). Each reads at the body-text ratio with white.
    static std::vector<QColor> fills(const theme::Palette& c);

  protected:
    QString build_qss() const override;
};
