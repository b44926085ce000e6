#include "app/ui/dialogs/dialog_task_host.h"

#include <QObject>
#include <QPointer>
#include <utility>

#include "app/base/task_runner.h"

void DialogTaskHost::run_on(TaskRunner& runner, const std::string& tag, QObject* owner, Task fn,
                            DoneFn on_ok, FailFn on_fail, DoneFn on_expired) {
    // The runner's context outlives the dialog: each answer checks that the dialog is there.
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
    runner.run(
        tag,
        [fn = std::move(fn)] {
            fn();
            return Json(true);
        },
        std::move(cb));
}
