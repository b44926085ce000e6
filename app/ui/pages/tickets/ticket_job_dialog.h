#pragma once
// What the ticket centre and the ticket detail share: the context, panel calls on background
// tasks whose results reach the dialog only while it lives, and the failure and expiry routes.
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "app/ui/dialogs/base_dialog.h"

class ApiClient;
class QProgressBar;
class TicketContext;

class TicketJobDialog : public BaseDialog {
    Q_OBJECT
  public:
    using FailFn = std::function<void(const QString&)>;

    TicketJobDialog(TicketContext* ctx, int width);

    // Runs call(api, auth), a panel call with the context's client and authorisation, on the
    // context's background task: what it returns to on_ok, failure to on_fail or else
    // on_job_fail, an expired session to on_relogin. Each task runs to its end even when a
    // newer one has started or the dialog has gone; a gone dialog gets no result.
    template <class Call, class OkFn>
    void run_job(Call call, OkFn on_ok, FailFn on_fail = {}) {
        using Result = std::decay_t<std::invoke_result_t<Call&, ApiClient&, const std::string&>>;
        auto slot = std::make_shared<Result>();
        run_call([call = std::move(call), slot](
                     ApiClient& api, const std::string& auth) mutable { *slot = call(api, auth); },
                 [on_ok = std::move(on_ok), slot] { on_ok(*slot); }, std::move(on_fail));
    }
    // Logs msg and shows it in the warning "操作失败".
    void on_job_fail(const QString& msg);
    // Closes the dialog, then lets the window handle the expired session.
    void on_relogin();

    // True once an expired session closed this dialog.
    bool closed_by_relogin() const { return closed_by_relogin_; }
    TicketContext* context() const { return ctx_; }

  protected:
    // An indeterminate 3 px bar without text, hidden until a load runs.
    QProgressBar* make_busy_bar();
    void style_busy_bar(QProgressBar* bar) const;

  private:
    // run_job without its result: call fills what on_ok reads.
    void run_call(std::function<void(ApiClient&, const std::string&)> call,
                  std::function<void()> on_ok, FailFn on_fail);

    TicketContext* ctx_;
    bool closed_by_relogin_ = false;
};
