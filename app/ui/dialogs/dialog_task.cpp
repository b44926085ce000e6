#include "app/ui/dialogs/dialog_task.h"

#include "app/ui/dialogs/dialog_task_host.h"

namespace {

struct Depth {
    explicit Depth(int& d) : d_(d) { ++d_; }
    ~Depth() { --d_; }
    int& d_;
};

}  // namespace

void DialogTask::start_with(std::function<void()> fn, DoneFn on_ok, FailFn on_fail,
                            DoneFn on_relogin) {
    if (!host_) return;
    active_ = true;
    // The host drops every answer once the dialog is gone, so this object is still there when
    // one arrives.
    host_->run_task(
        owner_, std::move(fn),
        [this, on_ok] {
            {
                Depth guard(depth_);
                on_ok();
            }
            finish();
        },
        [this, on_fail](const QString& message) {
            {
                Depth guard(depth_);
                on_fail(message);
            }
            finish();
        },
        [this, on_relogin] {
            {
                Depth guard(depth_);
                on_relogin();
            }
            finish();
        });
}

void DialogTask::finish() {
    active_ = false;
    maybe_delete();
}

void DialogTask::release() {
    released_ = true;
    maybe_delete();
}

void DialogTask::maybe_delete() {
    // A callback still on the stack (inside its own modal dialog) keeps the dialog alive.
    if (released_ && !active_ && depth_ == 0) owner_->deleteLater();
}
