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

void TicketHost::run_task(QObject* owner, Task fn, OkFn on_ok, FailFn on_fail, DoneFn on_expired) {
    // The session's runner outlives the dialog; what it hears goes to the dialog only while
    // the dialog is there.
    const QPointer<QObject> alive(owner);
    TaskRunner::Callbacks cb;
    if (on_ok)
        cb.ok = [alive, f = std::move(on_ok)](const Json& r) {
            if (alive) f(r);
        };
    if (on_fail)
        cb.fail = [alive, f = std::move(on_fail)](const QString& m) {
            if (alive) f(m);
        };
    if (on_expired)
        cb.relogin = [alive, f = std::move(on_expired)] {
            if (alive) f();
        };
    w_.session_->tasks().run("ticket", std::move(fn), std::move(cb));
}

void TicketHost::on_relogin() {
    w_.on_relogin();
}
