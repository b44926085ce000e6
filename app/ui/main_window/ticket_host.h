#pragma once
// Serves the ticket dialogs' context from the main window: its panel client, its task runner
// (so the window waits for every ticket task before it goes) and its expired-session route.
#include "app/ui/pages/tickets/ticket_context.h"

class MainWindow;

class TicketHost : public TicketContext {
  public:
    explicit TicketHost(MainWindow& window) : w_(window) {}
    QWidget* window() override;
    std::shared_ptr<ApiClient> api() override;
    std::string auth_data() override;
    void run_task(QObject* owner, Task fn, DoneFn on_ok, FailFn on_fail,
                  DoneFn on_expired) override;
    void on_relogin() override;

  private:
    MainWindow& w_;
};
