// Windows: the per-user AppsUseLightTheme value, watched with a registry change notification.
#include "app/platform/color_scheme.h"

#include <windows.h>

#include <atomic>
#include <thread>

namespace platform {
namespace {

constexpr const wchar_t* PERSONALIZE =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

ColorScheme read_value() {
    DWORD light = 1;
    DWORD size = sizeof(light);
    const LONG rc = RegGetValueW(HKEY_CURRENT_USER, PERSONALIZE, L"AppsUseLightTheme",
                                 RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (rc != ERROR_SUCCESS) return ColorScheme::Unknown;
    return light ? ColorScheme::Light : ColorScheme::Dark;
}

}  // namespace

ColorScheme desktop_color_scheme() {
    return read_value();
}

struct ColorSchemeWatch::Impl {
    std::function<void(ColorScheme)> on_change;
    HKEY key = nullptr;
    HANDLE changed = nullptr;
    HANDLE stop = nullptr;
    std::thread thread;
    ColorScheme last = ColorScheme::Unknown;
};

ColorSchemeWatch::ColorSchemeWatch(std::function<void(ColorScheme)> on_change)
    : impl_(std::make_unique<Impl>()) {
    impl_->on_change = std::move(on_change);
    if (RegOpenKeyExW(HKEY_CURRENT_USER, PERSONALIZE, 0, KEY_NOTIFY | KEY_QUERY_VALUE,
                      &impl_->key) != ERROR_SUCCESS)
        return;
    impl_->changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    impl_->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    impl_->last = read_value();
    Impl* impl = impl_.get();
    impl_->thread = std::thread([impl] {
        for (;;) {
            if (RegNotifyChangeKeyValue(impl->key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, impl->changed,
                                        TRUE) != ERROR_SUCCESS)
                return;
            HANDLE both[2] = {impl->stop, impl->changed};
            if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
            const ColorScheme now = read_value();
            if (now != impl->last) {
                impl->last = now;
                if (impl->on_change) impl->on_change(now);
            }
        }
    });
}

ColorSchemeWatch::~ColorSchemeWatch() {
    if (impl_->thread.joinable()) {
        SetEvent(impl_->stop);
        impl_->thread.join();
    }
    if (impl_->changed) CloseHandle(impl_->changed);
    if (impl_->stop) CloseHandle(impl_->stop);
    if (impl_->key) RegCloseKey(impl_->key);
}

bool ColorSchemeWatch::active() const {
    return impl_->key != nullptr;
}

}  // namespace platform
