#pragma once
// Each error carries the message the user is shown. A task's failure reaches the windows as a
// kind beside that message (failure_of), so that no caller reads the message to decide.
#include <QMetaType>
#include <QString>
#include <exception>
#include <stdexcept>
#include <string>

// What went wrong, as far as a caller acts on it.
enum class FailureKind {
    Network,       // the request never got a panel answer (transport failure)
    DeadLine,      // an answer came but it was not the panel's (empty or not JSON)
    Relogin,       // the panel refused the session
    Subscription,  // the subscription is empty or unusable
    Refused,       // the panel (or the core) answered no, with its reason
    Cancelled,     // a stop overtook the operation
    Other,         // anything else; the message says what
};

struct ApiError : std::runtime_error {
    explicit ApiError(const std::string& message, FailureKind kind = FailureKind::Refused)
        : std::runtime_error(message), kind(kind) {}
    FailureKind kind;
};

// HTTP 401 or 403: the session has expired.
struct ReloginRequired : std::runtime_error {
    ReloginRequired() : std::runtime_error("登录已过期，请重新登录") {}
    using std::runtime_error::runtime_error;
};

// Messages begin with "订阅不可用：".
struct SubscriptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct UpdateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RateLimited : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An operation ended because a stop came while it ran.
struct Cancelled : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A failure as the windows get it: the kind to act on and the user's text.
struct Failure {
    FailureKind kind = FailureKind::Other;
    QString message;
};
Q_DECLARE_METATYPE(Failure)

// The kind and text of the exception being handled now (call inside a catch block).
Failure current_failure();
