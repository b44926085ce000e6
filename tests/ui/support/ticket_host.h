#pragma once
// A window stand-in for the ticket dialogs: a real panel client, real background tasks on a
// runner of its own (as the window's), and a record of expired sessions.
#include <QObject>
#include <QString>
#include <QWidget>
#include <memory>

#include "app/base/storage.h"
#include "app/base/task_runner.h"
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
        run_on(runner, "ticket", owner, std::move(fn), std::move(on_ok), std::move(on_fail),
               std::move(on_expired));
    }
    void on_relogin() override { ++relogins; }

    QObject context;
    // Last: waits for the tasks still running when the host goes.
    TaskRunner runner{&context};
};
