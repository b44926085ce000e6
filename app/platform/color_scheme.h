#pragma once
// The desktop's light or dark preference, read now and followed while the client runs.
#include <functional>
#include <memory>

namespace platform {

enum class ColorScheme { Unknown, Light, Dark };

// What the desktop prefers right now; Unknown when it says nothing (no portal, no setting).
ColorScheme desktop_color_scheme();

// Calls on_change from a thread of its own whenever the desktop's preference changes, until the
// watch is destroyed. The callback must hand the value over to the thread that uses it.
class ColorSchemeWatch {
  public:
    explicit ColorSchemeWatch(std::function<void(ColorScheme)> on_change);
    ~ColorSchemeWatch();
    ColorSchemeWatch(const ColorSchemeWatch&) = delete;
    ColorSchemeWatch& operator=(const ColorSchemeWatch&) = delete;

    // False when nothing can be watched (no session bus); the preference is then read once.
    bool active() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
