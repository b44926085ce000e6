// quillvane-test-client APP_DIR [--connect] [--sign-in EMAIL PASSWORD]: the real client start-up
// (startup::exec, guardian, single instance, quit signals, recovery) with its program folder at
// APP_DIR instead of beside the executable, so tests and benchmarks run it on the stand-ins
// without touching a real installation. Prints "READY" once the first window is open. With
// --sign-in it fills in the login window and presses its button ("SIGNED IN" once the main window
// is open); with --connect it presses connect once the subscription has loaded and prints
// "CONNECTED <core pid> <guardian pid>" when the system proxy is on. While connected, a file
// APP_DIR/disconnect (removed on sight) presses the button again: "DISCONNECTED" follows once
// the core is stopped and the proxy is ours no longer.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/base/utils.h"
#include "app/core/controller.h"
#include "app/core/system_proxy.h"
#include "app/platform/guardian.h"
#include "app/ui/login/login_window.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/main_window_probe.h"
#include "app/ui/pages/dashboard/dashboard_page.h"
#include "app/ui/startup/startup.h"

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

struct Script {
    QString app_dir;
    bool connect = false;
    QString email, password;
    enum Step { SignIn, Connect, Connected, Disconnecting, Done } step = SignIn;
    bool disconnect_pressed = false;
};

// One step of the script per tick: every step waits for what the window shows.
void tick(Script& s, QTimer* timer) {
    if (s.step == Script::SignIn) {
        if (s.email.isEmpty()) {
            s.step = Script::Connect;
        } else if (LoginWindow* login = startup::login_window(); login && login->isVisible()) {
            auto* email = login->findChild<QLineEdit*>(QStringLiteral("emailEdit"));
            auto* password = login->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
            auto* button = login->findChild<QPushButton*>(QStringLiteral("loginButton"));
            if (!email || !password || !button || !button->isEnabled()) return;
            email->setText(s.email);
            password->setText(s.password);
            button->click();
            s.step = Script::Connect;
        }
        return;
    }
    MainWindow* w = startup::main_window();
    if (!w) return;
    MainWindowProbe probe(w);
    switch (s.step) {
        case Script::Connect:
            if (!s.email.isEmpty() && !s.connect) {
                say("SIGNED IN");
                s.step = Script::Done;
            } else if (s.connect && !probe.sub_data().empty()) {
                if (!s.email.isEmpty()) say("SIGNED IN");
                w->toggle_connection();
                s.step = Script::Connected;
            } else if (!s.connect) {
                s.step = Script::Done;
            }
            break;
        case Script::Connected:
            // proxy_on is claimed just before the switch is written: wait for the switch too.
            if (probe.core()->proxy_on() && WindowsProxy::is_enabled() &&
                probe.dashboard()->connected()) {
                std::printf("CONNECTED %d %d\n", probe.core()->core_pid(),
                            platform::guardian_pid());
                std::fflush(stdout);
                s.step = Script::Disconnecting;
            }
            break;
        case Script::Disconnecting: {
            bool& pressed = s.disconnect_pressed;
            const QString marker = s.app_dir + QStringLiteral("/disconnect");
            if (!pressed && QFile::exists(marker)) {
                QFile::remove(marker);
                pressed = true;
                w->toggle_connection();
            } else if (pressed && !probe.core()->proxy_on() && !probe.core()->running() &&
                       !probe.dashboard()->connected()) {
                say("DISCONNECTED");
                s.step = Script::Done;
            }
            break;
        }
        default:
            break;
    }
    if (s.step == Script::Done) timer->stop();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s APP_DIR [--connect] [--sign-in EMAIL PASSWORD]\n", argv[0]);
        return 2;
    }
    utils::set_app_dir_for_tests(argv[1]);
    auto script = std::make_shared<Script>();
    script->app_dir = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--connect") == 0) {
            script->connect = true;
        } else if (std::strcmp(argv[i], "--sign-in") == 0 && i + 2 < argc) {
            script->email = QString::fromUtf8(argv[i + 1]);
            script->password = QString::fromUtf8(argv[i + 2]);
            i += 2;
        }
    }
    char* qt_argv[] = {argv[0], nullptr};
    return startup::exec(1, qt_argv, [script] {
        say("READY");
        if (!script->connect && script->email.isEmpty()) return;
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, timer, [script, timer] { tick(*script, timer); });
        timer->start(50);
    });
}
