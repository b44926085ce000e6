#pragma once
// A window stand-in for the ticket dialogs: a real panel client, real background tasks, and a
// record of expired sessions.
#include <QObject>
#include <QString>
#include <QWidget>
#include <memory>

#include "app/base/storage.h"
#include "app/base/workers.h"
#include "app/panel/api.h"
#include "app/ui/pages/tickets/ticket_context.h"

struct FakeTicketHost : TicketContext {
    std::shared_ptr<ApiClient> client = std::make_shared<ApiClient>();
    QWidget* parent = nullptr;
    int relogins = 0;
    int tasks = 0;

    QWidget* window() override { return parent; }
    std::shared_ptr<ApiClient> api() override { return client; }
    std::string auth_data() override { return storage::get_str(storage::Key::AuthData); }
    void run_task(QObject* owner, Task fn, DoneFn on_ok, FailFn on_fail,
                  DoneFn on_expired) override {
        ++tasks;
        auto* w = new Worker(
            [fn = std::move(fn)] {
                fn();
                return Json(true);
            },
            nullptr, "ticket");
        if (on_ok)
            QObject::connect(w, &Worker::success, owner,
                             [f = std::move(on_ok)](const Json&) { f(); });
        if (on_fail) QObject::connect(w, &Worker::failed, owner, std::move(on_fail));
        if (on_expired) QObject::connect(w, &Worker::relogin, owner, std::move(on_expired));
        QObject::connect(w, &QThread::finished, w, &QObject::deleteLater);
        w->start();
    }
    void on_relogin() override { ++relogins; }
};
