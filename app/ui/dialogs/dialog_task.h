#pragma once
// The one task a dialog runs at a time, and the dialog's lifetime around it. The task runs on
// the host's runner (dialog_task_host.h); a dialog closed while its task runs stays alive until
// the result has been handled, so that an order saved after the dialog was closed still goes on
// to payment. Results are typed: what the task returns reaches the callback as it is.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class DialogTaskHost;

class DialogTask {
  public:
    using FailFn = std::function<void(const QString&)>;
    using DoneFn = std::function<void()>;

    // host runs the tasks (and names them in the log); it outlives owner.
    DialogTask(QDialog* owner, DialogTaskHost* host) : owner_(owner), host_(host) {}

    bool running() const { return active_; }
    // Starts fn on the host's runner; on_ok gets what fn returned. The callbacks run on the UI
    // thread, each inside a guard that keeps the dialog alive while it runs (they may open
    // modal dialogs).
    template <class Fn, class OkFn>
    void start(Fn fn, OkFn on_ok, FailFn on_fail, DoneFn on_relogin) {
        using Result = std::decay_t<std::invoke_result_t<Fn&>>;
        auto slot = std::make_shared<Result>();
        start_with([fn = std::move(fn), slot]() mutable { *slot = fn(); },
                   [on_ok = std::move(on_ok), slot] { on_ok(*slot); }, std::move(on_fail),
                   std::move(on_relogin));
    }
    // The caller is done with the dialog: delete it as soon as no task and no callback runs.
    void release();

  private:
    // fn fills the result that on_ok reads.
    void start_with(std::function<void()> fn, DoneFn on_ok, FailFn on_fail, DoneFn on_relogin);
    // The task's one answer has been handled.
    void finish();
    void maybe_delete();

    QDialog* owner_;
    DialogTaskHost* host_;
    bool active_ = false;
    int depth_ = 0;
    bool released_ = false;
};
