#pragma once
// Serves the purchase dialogs from the main window: its panel client and credential, the
// session's task runner (so the window waits for every order task before it goes), its expiry
// handling and the reloads after a checkout.
#include "app/ui/pages/order/order_context.h"

class MainWindow;

class OrderHost : public OrderContext {
  public:
    explicit OrderHost(MainWindow& window) : w_(window) {}
    std::shared_ptr<ApiClient> api() override;
    std::string auth_data() override;
    void run_task(QObject* owner, Task fn, DoneFn on_ok, FailFn on_fail,
                  DoneFn on_expired) override;
    void on_relogin() override;
    void reload_after_checkout() override;

  private:
    MainWindow& w_;
};
