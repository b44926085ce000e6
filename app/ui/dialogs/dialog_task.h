#pragma once
// The one task a purchase dialog runs at a time, and the dialog's lifetime around it: a dialog
// closed while its task runs stays alive until the result has been handled, so that an order
// saved after the dialog was closed still goes on to payment.
#include <QDialog>
#include <functional>

#include "app/base/json.h"
#include "app/base/task_runner.h"

class DialogTask {
  public:
    using OkFn = TaskRunner::OkFn;
    using FailFn = TaskRunner::FailFn;
    using DoneFn = TaskRunner::DoneFn;

    explicit DialogTask(QDialog* owner) : owner_(owner), runner_(owner) {}

    bool running() const { return active_; }
    // Starts fn on the dialog's runner (log tag "order"); the callbacks run on the UI thread,
    // each inside a guard that keeps the dialog alive while it runs (they may open modal
    // dialogs).
    void start(Worker::Task fn, OkFn on_ok, FailFn on_fail, DoneFn on_relogin);
    // The caller is done with the dialog: delete it as soon as no task and no callback runs.
    void release();

  private:
    void maybe_delete();

    QDialog* owner_;
    bool active_ = false;
    int depth_ = 0;
    bool released_ = false;
    // Last: its destruction waits for a task still running.
    TaskRunner runner_;
};
