#pragma once
#include <QWidget>

#include "app/ui/style/theme.h"

// The painted body of the main window: a sidebar and a content area that overlaps it with
// concave rounded corners. Layouts cannot overlap widgets, so the overlap lives only here.
class Shell : public QWidget, public theme::Themed {
    Q_OBJECT
  public:
    explicit Shell(QWidget* parent = nullptr, int sidebar_width = 172, int overlap = 28,
                   int radius = 18);

    void set_sidebar_width(int sidebar_width);
    int sidebar_width() const { return sidebar_width_; }
    // The outer corners; 0 for the square frame drawn without a compositor.
    void set_radius(int radius);
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    theme::Palette c_;
    int sidebar_width_;
    int overlap_;
    int radius_;
};
