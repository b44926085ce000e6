#include "app/ui/style/desktop_theme.h"

#include <QMetaObject>

#include "app/base/storage.h"
#include "app/platform/color_scheme.h"

namespace desktop_theme {

Mode stored_mode() {
    if (storage::get_bool(storage::Key::ThemeFollowSystem)) return Mode::System;
    return storage::get_bool(storage::Key::ThemeDark) ? Mode::Dark : Mode::Light;
}

bool desktop_is_dark() {
    return platform::desktop_color_scheme() == platform::ColorScheme::Dark;
}

void store_mode(Mode mode) {
    storage::set(storage::Key::ThemeFollowSystem, mode == Mode::System);
    const bool dark = mode == Mode::System ? desktop_is_dark() : mode == Mode::Dark;
    storage::set(storage::Key::ThemeDark, dark);
}

bool effective_dark() {
    return stored_mode() == Mode::System ? desktop_is_dark()
                                         : storage::get_bool(storage::Key::ThemeDark);
}

Follower::Follower(QObject* parent) : QObject(parent) {
    // The watch's thread ends before this object does (watch_ goes first), and a queued call
    // to a deleted object is dropped by Qt, so `this` is safe on both sides.
    watch_ = std::make_unique<platform::ColorSchemeWatch>([this](platform::ColorScheme s) {
        const bool dark = s == platform::ColorScheme::Dark;
        QMetaObject::invokeMethod(
            this, [this, dark] { emit changed(dark); }, Qt::QueuedConnection);
    });
}

Follower::~Follower() = default;

bool Follower::watching() const {
    return watch_->active();
}

}  // namespace desktop_theme
