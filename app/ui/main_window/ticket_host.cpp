#include "app/ui/main_window/ticket_host.h"

#include <QPointer>

#include "app/session/session.h"
#include "app/ui/main_window/main_window.h"

QWidget* TicketHost::window() {
    return &w_;
}

std::shared_ptr<ApiClient> TicketHost::api() {
    return w_.session_->api();
}

std::string TicketHost::auth_data() {
    return w_.session_->auth_data();
}

void TicketHost::run_task(QObject* owner, Task fn, DoneFn on_ok, FailFn on_fail,
                          DoneFn on_expired) {
    // The session's runner outlives the dialog; what it hears goes to the dialog only while
    // the dialog is there.
    const QPointer<QObject> alive(owner);
    TaskRunner::Callbacks cb;
    if (on_ok)
        cb.ok = [alive, f = std::move(on_ok)](const Json&) {
            if (alive) f();
        };
    if (on_fail)
        cb.fail = [alive, f = std::move(on_fail)](const QString& m) {
            if (alive) f(m);
        };
    if (on_expired)
        cb.relogin = [alive, f = std::move(on_expired)] {
            if (alive) f();
        };
    w_.session_->tasks().run(
        "ticket",
        [fn = std::move(fn)] {
            fn();
            return Json(true);
        },
        std::move(cb));
}

void TicketHost::on_relogin() {
    w_.on_relogin();
}
