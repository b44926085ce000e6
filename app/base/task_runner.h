#pragma once
// Runs blocking work off the user-interface thread for one context object (a window, a page, a
// dialog, the session). Each task is an unparented Worker run on a small process-wide pool of
// threads (POOL_THREADS at most; more tasks wait their turn): its callbacks are connected
// through the context, so they run on the context's thread and are dropped once the context is
// gone; the worker deletes itself when done, and the runner waits for its tasks when it is
// destroyed. That is the one lifetime rule of every task; a dialog's run on the runner of the
// window that opened it (app/ui/dialogs/dialog_task_host.h).
//
//     TaskRunner tasks_{this};  // a member, declared after everything its tasks touch
//     tasks_.run("sub", [client, auth] { return client->get_subscribe(auth); },
//                {[this](const Json& record) { show(record); },
//                 [this](const QString& message) { warn(message); }});
//     tasks_.run_for<Nodes>("nodes", [ctl] { return read(ctl); },
//                           [this](Nodes nodes) { show(std::move(nodes)); });
#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/base/errors.h"
#include "app/base/json.h"
#include "app/base/workers.h"

class TaskRunner {
  public:
    using OkFn = std::function<void(const Json&)>;
    using FailFn = std::function<void(const QString&)>;
    using DoneFn = std::function<void()>;
    using FailureFn = std::function<void(const Failure&)>;

    // Threads of the shared pool: tasks are mostly blocking network calls, a few at a time.
    static constexpr int POOL_THREADS = 8;

    // What the context hears of a task, all on the context's thread; any may be empty. Written
    // in this order: {ok, fail, relogin, done, progress}.
    struct Callbacks {
        Callbacks() = default;
        Callbacks(OkFn ok_fn, FailFn fail_fn = {}, DoneFn relogin_fn = {}, DoneFn done_fn = {},
                  OkFn progress_fn = {})
            : ok(std::move(ok_fn)),
              fail(std::move(fail_fn)),
              relogin(std::move(relogin_fn)),
              done(std::move(done_fn)),
              progress(std::move(progress_fn)) {}

        OkFn ok;            // the task's result
        FailFn fail;        // the task threw; its message (already logged under the tag)
        DoneFn relogin;     // the panel refused the session (ReloginRequired)
        DoneFn done;        // after the above, whatever the outcome
        OkFn progress;      // run_progress only: each value the task reports
        FailureFn failure;  // the task threw: its kind and message, after fail
    };

    enum class Guard {
        None,
        // relogin of a task started before the latest new_session() is dropped: a refusal of a
        // session that was replaced since says nothing about the current one.
        Session,
    };

    explicit TaskRunner(QObject* context, Guard guard = Guard::None);
    // Waits for every task still running.
    ~TaskRunner();
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    // Starts fn on the pool; tag names the task in the log.
    Worker* run(const std::string& tag, Worker::Task fn, Callbacks callbacks = {});
    // The same with a typed result: ok receives what fn returned, moved, on the context's
    // thread. callbacks.ok is not used.
    template <typename T>
    Worker* run_for(const std::string& tag, std::function<T()> fn, std::function<void(T)> ok,
                    Callbacks callbacks = {}) {
        auto slot = std::make_shared<std::optional<T>>();
        callbacks.ok = [slot, ok = std::move(ok)](const Json&) {
            if (ok && *slot) ok(std::move(**slot));
        };
        return run(
            tag,
            [slot, fn = std::move(fn)] {
                slot->emplace(fn());
                return Json();
            },
            std::move(callbacks));
    }
    // Starts a task that reports progress; ok receives its result (null when it threw).
    SigWorker* run_progress(const std::string& tag, SigWorker::Task fn, Callbacks callbacks = {});

    // Guard::Session: tasks started from now on belong to a new session.
    void new_session();
    // Tasks whose done has not run yet.
    int running() const;
    // Blocks until every task of this runner has finished (their callbacks still arrive queued).
    void wait_all();

  private:
    struct State;
    void start(QThread* worker, DoneFn done);
    QObject* context_;
    Guard guard_;
    std::shared_ptr<State> state_;
};
