#include "app/ui/dialogs/dialog_task.h"

namespace {

struct Depth {
    explicit Depth(int& d) : d_(d) { ++d_; }
    ~Depth() { --d_; }
    int& d_;
};

}  // namespace

void DialogTask::start_with(std::function<void()> fn, DoneFn on_ok, FailFn on_fail,
                            DoneFn on_relogin) {
    active_ = true;
    runner_.run(tag_,
                [fn = std::move(fn)] {
                    fn();
                    return Json(true);
                },
                {[this, on_ok](const Json&) {
                     Depth guard(depth_);
                     on_ok();
                 },
                 [this, on_fail](const QString& message) {
                     Depth guard(depth_);
                     on_fail(message);
                 },
                 [this, on_relogin] {
                     Depth guard(depth_);
                     on_relogin();
                 },
                 [this] {
                     active_ = false;
                     maybe_delete();
                 }});
}

void DialogTask::release() {
    released_ = true;
    maybe_delete();
}

void DialogTask::maybe_delete() {
    // A callback still on the stack (inside its own modal dialog) keeps the dialog alive.
    if (released_ && !active_ && depth_ == 0) owner_->deleteLater();
}
