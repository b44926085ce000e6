#pragma once
// The one lifetime rule of every dialog's background tasks: a dialog owns no runner. Its tasks
// run on the runner of the window that opens it (the session's in the client), which outlives
// the dialog and waits for them when it goes; each task runs to its end whatever becomes of the
// dialog, and what it hears reaches the dialog only while the dialog lives.
#include <QString>
#include <functional>
#include <string>

class QObject;
class TaskRunner;

class DialogTaskHost {
  public:
    // The work of a task; what it produces stays with the caller, who reads it in on_ok.
    using Task = std::function<void()>;
    using FailFn = std::function<void(const QString&)>;
    using DoneFn = std::function<void()>;

    virtual ~DialogTaskHost() = default;
    // Runs fn on a background task. Its end, failure message or expired session reach on_ok,
    // on_fail or on_expired (exactly one of them) on this thread, and only while owner lives.
    virtual void run_task(QObject* owner, Task fn, DoneFn on_ok, FailFn on_fail,
                          DoneFn on_expired) = 0;

    // The rule on a given runner: fn as a task named tag, its answers dropped once owner is
    // gone. What every host's run_task does with its window's runner.
    static void run_on(TaskRunner& runner, const std::string& tag, QObject* owner, Task fn,
                       DoneFn on_ok, FailFn on_fail, DoneFn on_expired);
};
