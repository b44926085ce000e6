#pragma once
// The frameless dialog base: one rounded card with a shadow, painted in the theme's colours,
// dragged by its surface and centred on its parent's window when first shown.
#include <QDialog>
#include <QPoint>
#include <functional>
#include <optional>

#include "app/ui/style/theme.h"

class QFrame;
class QGraphicsDropShadowEffect;
class QVBoxLayout;

class BaseDialog : public QDialog, public theme::Themed {
    Q_OBJECT
  public:
    explicit BaseDialog(QWidget* parent = nullptr, int width = 400);

    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    // Runs the dialog modally; under an exec hook the hook decides instead (see below).
    int exec() override;
    void setVisible(bool visible) override;

    // Height for the fixed width: word-wrapped texts get exactly the lines they need.
    void fit_to_content();

    QFrame* box() const { return box_; }
    QVBoxLayout* body() const { return body_; }
    const theme::Palette& palette_copy() const { return c; }
    // True while the card floats in a shadow margin; false for the opaque frame drawn when no
    // compositor runs.
    bool shadowed() const;

    static constexpr int SHADOW_MARGIN = 18;

    // Test hook: while set, exec() never enters a modal loop. The hook gets the dialog, may
    // fill its fields or click its buttons, and exec() returns the dialog's result() after it
    // (Rejected when the hook did nothing). Pass an empty function to remove the hook.
    using ExecHook = std::function<void(BaseDialog&)>;
    static void set_exec_hook(ExecHook hook);
    static bool has_exec_hook();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    theme::Palette c;

  private:
    void prepare_first_show();

    int card_width_;
    int margin_ = -1;
    QFrame* box_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QGraphicsDropShadowEffect* shadow_ = nullptr;
    std::optional<QPoint> drag_offset_;
    bool prepared_ = false;
};
