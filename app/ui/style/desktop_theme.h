#pragma once
// The theme choice "跟随系统": the desktop's light or dark, followed while the client runs.
#include <QObject>
#include <memory>

namespace platform {
class ColorSchemeWatch;
}

namespace desktop_theme {

enum class Mode { Light, Dark, System };

// The user's choice as stored (theme_follow_system, else theme_dark).
Mode stored_mode();
// Stores the choice; for System also stores the desktop's current answer as theme_dark, so
// every reader of theme_dark sees the colours that are shown.
void store_mode(Mode mode);
// The desktop prefers dark now (false when it says nothing: light, as a first start).
bool desktop_is_dark();
// Whether the stored choice, applied now, means dark.
bool effective_dark();

// Emits changed() on the thread that made it whenever the desktop switches.
class Follower : public QObject {
    Q_OBJECT
  public:
    explicit Follower(QObject* parent = nullptr);
    ~Follower() override;
    bool watching() const;

  signals:
    void changed(bool dark);

  private:
    std::unique_ptr<platform::ColorSchemeWatch> watch_;
};

}  // namespace desktop_theme
