#pragma once
// The one source of colours and fonts: two fixed palettes, the process-wide current palette,
// the font factory and the application style sheet.
#include <QColor>
#include <QFont>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace theme {

// Palette key -> value. Every value is "#RRGGBB" except shadow_alpha, a whole number 0-255.
class Palette {
  public:
    Palette() = default;

    // The stored text of key; empty when absent.
    QString value(const QString& key) const { return map_.value(key); }
    QString value(const char* key) const { return value(QLatin1String(key)); }
    // The colour of key (invalid when absent); with alpha >= 0 that alpha replaces the colour's.
    QColor color(const QString& key, int alpha = -1) const;
    QColor color(const char* key, int alpha = -1) const { return color(QLatin1String(key), alpha); }
    // shadow_alpha as a number, fallback when absent or not a number.
    int shadow_alpha(int fallback = 30) const;

    bool contains(const QString& key) const { return map_.contains(key); }
    bool contains(const char* key) const { return contains(QLatin1String(key)); }
    void set(const QString& key, const QString& value) { map_.insert(key, value); }
    void set(const char* key, const char* value) {
        set(QLatin1String(key), QString::fromLatin1(value));
    }
    void remove(const QString& key) { map_.remove(key); }
    QStringList keys() const { return map_.keys(); }
    int size() const { return map_.size(); }

    bool operator==(const Palette& o) const { return map_ == o.map_; }
    bool operator!=(const Palette& o) const { return map_ != o.map_; }

  private:
    QMap<QString, QString> map_;
};

using OptPalette = std::optional<Palette>;

extern const Palette LIGHT;
extern const Palette DARK;

// Family list as written in style sheets. The first three are the families the client is
// designed for; the Noto families make Chinese text and flag emoji render where those are
// missing (Linux); sans-serif is the last resort.
extern const QString FONT_FAMILY;

// A copy of the current palette; altering it affects nothing else.
Palette current();
// Overwrites every key of the current palette with DARK (enabled) or LIGHT.
void set_dark(bool enabled);
bool is_dark();

// A new font: family cut at the commas, blanks and double quotes trimmed; size in pixels.
QFont font(int size = 13, bool bold = false, const QString& family = FONT_FAMILY);

// The application-wide style sheet for palette c (the current palette when absent).
QString global_qss(const Palette& c);
QString global_qss();

// WCAG contrast ratio of two colours (1 to 21).
double contrast(const QColor& a, const QColor& b);
// c, darkened in steps of its value (hue and saturation kept) until white text on it reaches
// ratio; c itself when it already does.
QColor darken_for_white_text(const QColor& c, double ratio);
// text, mixed towards white in small steps until it reaches ratio on every colour of
// backgrounds; text itself when it already does. Keeps a tinted caption a tint of its colour.
QColor lighten_for_text(const QColor& text, const std::vector<QColor>& backgrounds, double ratio);

// The ratios text and controls must reach on what lies beneath them: body text, text of 18 px
// and larger (and bold 14 px), and control outlines, focus rings and icons that carry meaning.
constexpr double TEXT_RATIO = 4.5;
constexpr double LARGE_TEXT_RATIO = 3.0;
constexpr double CONTROL_RATIO = 3.0;

// text, darkened (on light backgrounds, hue and saturation kept) or lightened (on dark ones)
// just enough to reach ratio on every colour of backgrounds; text itself when it already does.
QColor readable(const QColor& text, const std::vector<QColor>& backgrounds, double ratio);
// Palette key as text on the palette's background key (TEXT_RATIO unless told).
QColor text_on(const Palette& c, const char* key, const char* background,
               double ratio = TEXT_RATIO);
// Palette key as a fill under white text: darkened until white reads at TEXT_RATIO.
QColor white_text_fill(const Palette& c, const char* key);

// A component that keeps its own palette copy and can be re-themed.
class Themed {
  public:
    virtual ~Themed() = default;
    // Replaces the palette copy with c, or with current() when absent, then repaints/restyles.
    virtual void apply_theme(const OptPalette& c = std::nullopt) = 0;
};

}  // namespace theme
