#pragma once
// What the ticket dialogs ask of the window that opens them (the main window in the client, a
// fake in tests). Every call happens on the user-interface thread.
#include <functional>
#include <memory>
#include <string>

class ApiClient;
class QObject;
class QString;
class QWidget;

class TicketContext {
  public:
    // The work of a task; what it produces stays with the caller, who reads it in on_ok.
    using Task = std::function<void()>;
    using FailFn = std::function<void(const QString&)>;
    using DoneFn = std::function<void()>;

    virtual ~TicketContext() = default;
    // The window the dialogs are centred on and parented to; may be null.
    virtual QWidget* window() = 0;
    // The panel client; the dialogs' tasks use it on their own threads.
    virtual std::shared_ptr<ApiClient> api() = 0;
    // Authorization of panel calls: the session's, else the stored one.
    virtual std::string auth_data() = 0;
    // Runs fn on a background task (log tag "ticket") that lives until it has finished. Its
    // end, failure message or expired session reach on_ok, on_fail or on_expired on this
    // thread, and only while owner lives.
    virtual void run_task(QObject* owner, Task fn, DoneFn on_ok, FailFn on_fail,
                          DoneFn on_expired) = 0;
    // The session expired: the window tells the user and signs out.
    virtual void on_relogin() = 0;
};
