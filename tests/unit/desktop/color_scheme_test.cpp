// The desktop's light or dark: read from the portal, its fallbacks, and followed while running.
#include "app/platform/color_scheme.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "tests/support/fake_portal.h"
#include "tests/support/testenv.h"

namespace {

using platform::ColorScheme;

// Gives each test an empty configuration folder; without it the KDE or GNOME settings of the
// machine could answer in place of the test's own.
class ColorSchemeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // No GNOME or KDE answer unless a test writes one.
        const std::string dir = testenv::make_dir("appearance");
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        config_ = dir;
    }
    // The folder XDG_CONFIG_HOME points to, where a test writes kdeglobals.
    std::string config_;
};

TEST_F(ColorSchemeTest, PortalValueDecidesAndNoPreferenceSaysNothing) {
    struct Case {
        std::uint32_t portal;
        ColorScheme want;
    };
    // 1 is dark and 2 is light; 0 and a number outside the known range, such as 7, both give
    // Unknown.
    for (const Case& c : {Case{1, ColorScheme::Dark}, Case{2, ColorScheme::Light},
                          Case{0, ColorScheme::Unknown}, Case{7, ColorScheme::Unknown}}) {
        testenv::FakePortal portal(c.portal);
        if (!portal.ready()) GTEST_SKIP() << "no dbus-daemon";
        EXPECT_EQ(platform::desktop_color_scheme(), c.want) << c.portal;
        // Shows that the portal was asked, so that an Unknown is its answer and not that of a
        // fallback.
        EXPECT_GE(portal.reads(), 1);
    }
}

TEST_F(ColorSchemeTest, WithoutABusKdeColoursAnswerAndNothingHangs) {
    // No socket exists at this address, so connecting fails and the desktop's own bus is not
    // reached.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    EXPECT_EQ(platform::desktop_color_scheme(), ColorScheme::Unknown);
    // The two groups disagree: View is nearly white, Window is 32,35,38. The answer Dark shows
    // that the window background decides.
    testenv::write_file(
        config_ + "/kdeglobals",
        "[General]\nColorScheme=BreezeDark\n[Colors:View]\nBackgroundNormal=250,250,"
        "250\n[Colors:Window]\nBackgroundNormal=32,35,38\n");
    EXPECT_EQ(platform::desktop_color_scheme(), ColorScheme::Dark);
    // Without a scheme name the colour is enough: 239,240,241 counts as light.
    testenv::write_file(config_ + "/kdeglobals", "[Colors:Window]\nBackgroundNormal=239,240,241\n");
    EXPECT_EQ(platform::desktop_color_scheme(), ColorScheme::Light);
    std::atomic<int> calls{0};
    platform::ColorSchemeWatch watch([&](ColorScheme) { ++calls; });
    EXPECT_FALSE(watch.active());
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST_F(ColorSchemeTest, WatchReportsEachSwitchOnceAndIgnoresOtherSettings) {
    testenv::FakePortal portal(2);
    if (!portal.ready()) GTEST_SKIP() << "no dbus-daemon";
    // Atomic, so the callback may run on another thread than the one polling here.
    std::atomic<int> calls{0};
    std::atomic<ColorScheme> last{ColorScheme::Unknown};
    platform::ColorSchemeWatch watch([&](ColorScheme s) {
        // Stored before the count goes up, so once the test sees the new count, the value belongs
        // to it.
        last = s;
        ++calls;
    });
    ASSERT_TRUE(watch.active());

    portal.set_color_scheme(1);
    ASSERT_TRUE(testenv::eventually([&] { return calls == 1; }, 5));
    EXPECT_EQ(last, ColorScheme::Dark);
    // The same value again is no change.
    portal.set_color_scheme(1);
    // "No preference" is the light a first start has.
    portal.set_color_scheme(0);
    // From 2 the portal goes to 1 (first call), 1 again (none) and 0 (second call), so a reported
    // repeat would spoil the count.
    ASSERT_TRUE(testenv::eventually([&] { return calls == 2; }, 5));
    EXPECT_EQ(last, ColorScheme::Light);
}

TEST_F(ColorSchemeTest, WatchEndsPromptlyWhileTheBusStaysUp) {
    testenv::FakePortal portal(1);
    if (!portal.ready()) GTEST_SKIP() << "no dbus-daemon";
    // The watch is destroyed at the end of each pass, so twenty slow endings would add up.
    for (int i = 0; i < 20; ++i) {
        platform::ColorSchemeWatch watch([](ColorScheme) {});
        EXPECT_TRUE(watch.active());
    }
}

}  // namespace
