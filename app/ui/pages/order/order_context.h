#pragma once
// What the order and payment dialogs ask of the window that opens them (the main window in the
// client, a fake in tests). Called on the user-interface thread; api() is shared with tasks. The
// dialogs' tasks run on the window's runner (run_task), logged under the tag "order".
#include <memory>
#include <string>

#include "app/ui/dialogs/dialog_task_host.h"

class ApiClient;

class OrderContext : public DialogTaskHost {
  public:
    // The window's panel client; safe to use from several tasks at once.
    virtual std::shared_ptr<ApiClient> api() = 0;
    // Authorization of panel calls: the session's, else the stored one.
    virtual std::string auth_data() = 0;
    // The panel refused the session: tell the user and log out.
    virtual void on_relogin() = 0;
    // After a checkout: the subscription again, and the account and orders forced.
    virtual void reload_after_checkout() = 0;
};
