#pragma once
// What the ticket dialogs ask of the window that opens them (the main window in the client, a
// fake in tests). Every call happens on the user-interface thread. The dialogs' tasks run on the
// window's runner (run_task), logged under the tag "ticket".
#include <memory>
#include <string>

#include "app/ui/dialogs/dialog_task_host.h"

class ApiClient;
class QWidget;

class TicketContext : public DialogTaskHost {
  public:
    // The window the dialogs are centred on and parented to; may be null.
    virtual QWidget* window() = 0;
    // The panel client; the dialogs' tasks use it on their own threads.
    virtual std::shared_ptr<ApiClient> api() = 0;
    // Authorization of panel calls: the session's, else the stored one.
    virtual std::string auth_data() = 0;
    // The session expired: the window tells the user and signs out.
    virtual void on_relogin() = 0;
};
