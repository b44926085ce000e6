#include "app/ui/startup/startup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>

#include "app/base/logger.h"
#include "app/base/storage.h"
#include "app/base/utils.h"
#include "app/base/workers.h"
#include "app/core/controller.h"
#include "app/core/recovery.h"
#include "app/platform/app_id.h"
#include "app/platform/guardian.h"
#include "app/platform/quit_signals.h"
#include "app/ui/login/login_window.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/startup/single_instance.h"
#include "app/ui/style/app_style.h"
#include "app/ui/style/desktop_theme.h"
#include "app/ui/style/theme.h"
#include "app/ui/style/url_opener.h"
#include "app/update/package.h"

namespace startup {
namespace {

QPointer<LoginWindow> g_login;
// The one main window of the run; it outlives logouts and is destroyed when the event loop ends.
QPointer<MainWindow> g_main;

void open_main(const Json& session) {
    if (g_main) {
        g_main->_on_new_session(session);
    } else {
        g_main = new MainWindow(session);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { delete g_main.data(); });
        g_main->show();
    }
    if (g_login) {
        LoginWindow* login = g_login;
        g_login = nullptr;
        login->hide();
        login->close();
    }
}

void show_windows() {
    QWidget* w = nullptr;
    if (g_login && g_login->isVisible())
        w = g_login;
    else if (g_main)
        w = g_main;
    else
        w = g_login;
    if (!w) return;
    w->showNormal();
    w->raise();
    w->activateWindow();
}

// The same road as the user's quit, without the question: the core and the system proxy go,
// the settings are already on disk, and the event loop ends with status 0.
void quit_on_signal(int sig) {
    static bool quitting = false;
    if (quitting) return;
    quitting = true;
    logger::i("boot", std::string("收到 ") + platform::signal_name(sig) + "，正在退出");
    if (g_main) g_main->shut_down();
    QCoreApplication::exit(0);
}

}  // namespace

int exec(int argc, char** argv, const std::function<void()>& ready) {
    try {
        platform::register_app_id("quillvane.pc.panel");
    } catch (...) {
    }
    // The widgets paint in software: on X11, Qt's OpenGL integration would only add about 50 MB
    // of driver libraries. A value the user has set wins.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    start_guardian();
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 always scales and keeps high-DPI pixmaps; Qt 5 must be asked.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
    QApplication app(argc, argv);
    // The window class (X11) and app id (Wayland) name the desktop entry, so the dock shows one
    // icon for the launcher and the window.
    QCoreApplication::setApplicationName(QStringLiteral("quillvane"));
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLVANE_APP_ID));
    app.setQuitOnLastWindowClosed(true);
    if (!claim_instance()) return 0;
    install_quit_signals();
    run(app);
    if (ready) ready();
    return app.exec();
}

void start_guardian() {
    try {
        platform::start_guardian(logger::log_path());
    } catch (...) {
    }
}

bool claim_instance() {
    return claim_single_instance(show_windows);
}

void install_quit_signals() {
    const int fd = platform::quit_signal_fd();
    if (fd < 0) return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd] {
        for (int sig; (sig = platform::take_quit_signal(fd)) >= 0;) quit_on_signal(sig);
    });
}

MainWindow* main_window() {
    return g_main;
}
LoginWindow* login_window() {
    return g_login;
}

void run(QApplication& /*app*/) {
    register_json_metatype();
    url_opener::install_browser_launcher();
    // The defaults table holds theme_dark, so a first start is light whatever default is asked;
    // "跟随系统" asks the desktop instead.
    if (desktop_theme::stored_mode() == desktop_theme::Mode::System)
        desktop_theme::store_mode(desktop_theme::Mode::System);
    theme::set_dark(storage::get(storage::Key::ThemeDark) == true);
    // The theme's pixel sizes assume the 13 px default text of the Windows desktop; without it
    // widgets without a font of their own take the platform's larger default.
    QApplication::setFont(theme::font());
    theme::install_app_style(theme::current());
    // Before any window: a core or a system proxy an earlier run left behind is cleaned up.
    recovery::clean_up_after_earlier_run();
    if (const int left = update::sweep_leftovers())
        logger::i("update", "已清理上次未完成的更新临时目录 " + std::to_string(left) + " 个");
    logger::i("boot", "启动Quillvane PC 面板");

    const std::string auth = storage::get_str(storage::Key::AuthData);
    const std::string token = storage::get_str(storage::Key::Token);
    if (storage::get_bool(storage::Key::IsLogin) && (!auth.empty() || !token.empty())) {
        logger::i("boot", "检测到已登录，直接进入主界面");
        open_main(Json{{"auth_data", auth}, {"token", token}});
        return;
    }
    g_login = new LoginWindow();
    g_login->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(g_login, &LoginWindow::logged_in,
                     [](const Json& session) { open_main(session); });
    g_login->show();
}

}  // namespace startup
