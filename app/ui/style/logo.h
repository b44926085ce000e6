#pragma once
// The logo picture beside the executable, with the painted shield standing in when it is missing.
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <vector>

class QPainter;
class QRectF;

#include "app/ui/style/theme.h"

namespace logo {

// Full path of assets/<name> in the program folder when that file exists, else empty.
QString asset_path(const QString& name);

// logo.png scaled smoothly to height pixels high; empty when missing or unreadable.
// Cached per height, failures included.
QPixmap logo_pixmap(int height = 30);

// The window and taskbar icon: app.ico, else the set icons/quillvane-<size>.png, else logo.png,
// else the painted badge. Cached.
QIcon app_icon();

// The application badge: the white shield on a rounded square in the brand green. The same in
// both themes, so it shows on light and dark panels alike; logo.png and the icon set are made
// from it at build time.
void paint_badge(QPainter& p, const QRectF& box);
QImage badge_image(int size);
// The sizes of the icon set.
const std::vector<int>& icon_sizes();

// Tests: look for assets in dir instead of the program folder (empty restores it), and forget
// the cache.
void set_asset_dir_for_tests(const QString& dir);
void reset_cache_for_tests();

}  // namespace logo

// The logo, centred; the shield icon when there is no logo picture. The logo keeps its own
// colours in both themes; the stand-in shield is drawn in the palette's accent so that it shows
// on light and dark surfaces alike.
class LogoView : public QLabel, public theme::Themed {
    Q_OBJECT
  public:
    explicit LogoView(int height = 30, QWidget* parent = nullptr);
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    // True when the shield stands in for a missing logo.
    bool is_fallback() const { return fallback_; }

  private:
    void refresh();

    theme::Palette c_;
    int height_;
    bool fallback_ = false;
};
