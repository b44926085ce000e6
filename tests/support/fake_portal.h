#pragma once
// A private D-Bus session bus with a stand-in for the desktop portal's Settings interface, so
// the appearance can be changed by a test. The bus's address replaces DBUS_SESSION_BUS_ADDRESS
// for the process while the fake lives.
#include <cstdint>
#include <memory>
#include <string>

namespace testenv {

class FakePortal {
  public:
    // color_scheme: 0 no preference, 1 dark, 2 light, as the portal speaks.
    explicit FakePortal(std::uint32_t color_scheme);
    ~FakePortal();
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    // False when no dbus-daemon could be started (the test should skip).
    bool ready() const;
    // Changes the value and emits SettingChanged, as the portal does when the desktop switches.
    void set_color_scheme(std::uint32_t value);
    // How many Read/ReadOne calls were answered.
    int reads() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace testenv
