#pragma once
// The panel service client: discovery of the panel base URL, the request wrapper and one
// operation per panel endpoint. Every request goes through the direct session (never a proxy).
// Operations block; they run on worker threads and raise ApiError or ReloginRequired.
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/base/config.h"
#include "app/base/errors.h"
#include "app/base/http.h"
#include "app/base/json.h"
#include "app/base/manual_line.h"
#include "app/panel/records.h"

// A text that several threads read and write: every read is a whole copy, every write whole.
class SharedText {
  public:
    SharedText() = default;
    SharedText(const SharedText& other) : value_(other.get()) {}
    SharedText& operator=(const SharedText& other) { return *this = other.get(); }
    SharedText& operator=(std::string value) {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = std::move(value);
        return *this;
    }
    std::string get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }
    operator std::string() const { return get(); }
    bool empty() const { return get().empty(); }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.get() == b; }
    friend bool operator==(const std::string& a, const SharedText& b) { return a == b.get(); }
    friend bool operator!=(const SharedText& a, const std::string& b) { return !(a == b); }
    friend bool operator!=(const std::string& a, const SharedText& b) { return !(a == b); }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& t) {
        return out << t.get();
    }

  private:
    mutable std::mutex mutex_;
    std::string value_;
};

class ApiClient {
  public:
    ApiClient() = default;

    // The effective panel base URL, reread from the settings before every operation. Several
    // tasks may share one client (and the window may set it meanwhile): operations build their
    // URLs from their own copy.
    SharedText base_url;
    // Connect and read time-outs of this client's requests, in seconds.
    std::pair<double, double> timeout = config::HTTP_TIMEOUT;
    // Whole-request limit of a panel request, and of one discovery run over every endpoint
    // and candidate: a panel that drips its answer ends in "网络异常：…" well within a minute.
    static constexpr double REQUEST_DEADLINE = 45.0;
    static constexpr double DISCOVERY_DEADLINE = 50.0;
    double request_deadline = REQUEST_DEADLINE;
    double discovery_deadline = DISCOVERY_DEADLINE;

    // --- request wrapper and discovery ---

    // Sends one panel or discovery request. Query parameters and extra headers come from
    // options; its time-outs are replaced by `timeout`. Transport failures raise
    // ApiError("网络异常：…"), 401/403 raise ReloginRequired; every other status is returned.
    http::Response _request(const std::string& method, const std::string& url,
                            const Json& json_body = nullptr, const std::string& auth = "",
                            http::Options options = {});
    // The parsed JSON body, or null when the body is not JSON. A body with control bytes
    // (tab, CR and LF aside) or bytes that are not UTF-8 is refused the same way.
    static Json _json_or_none(const http::Response& response);

    // Discovery endpoints in the order of use.
    static std::vector<std::string> _config_bases();
    // Request URLs tried for one endpoint.
    static std::vector<std::string> _config_candidates(const std::string& base);
    // Runs discovery; returns the accepted document. Raises ApiError("配置获取失败：…") or
    // ReloginRequired.
    Json fetch_remote_config(const std::string& tag = "api");
    // The discovery document that carries this client's update information: walks every
    // endpoint and candidate, returns the first valid document with the client's own update
    // keys, else the first valid one, else null. Stores nothing. Raises ReloginRequired, and
    // ApiError for an answer that is JSON but not an object or whose code is not an integer.
    Json fetch_update_config();
    // Rereads base_url from the settings, running discovery when none is stored; returns the
    // base the calling operation uses.
    std::string _ensure_base();

    // Counts a network failure of a request to url against the manual line; the third in a
    // row bypasses the line.
    static void _note_manual_failure(const std::string& url);
    static constexpr int MANUAL_FAILURE_THRESHOLD = 3;
    // The process-wide consecutive failure count (diagnostics and tests).
    static int manual_failure_count();
    static void reset_manual_failures();

    // --- panel operations ---

    // Login payload (token, auth_data).
    Json login(const std::string& email, const std::string& password);
    // Login payload of the new account. `register` itself is a keyword.
    Json register_(const std::string& email, const std::string& password,
                   const std::string& email_code, const std::string& invite_code = "",
                   const std::string& recaptcha_data = "");

    // The subscription record; empty when the panel gave none.
    SubscriptionRecord get_subscribe(const std::string& auth);
    // The user info record; none when the panel gave none.
    std::optional<UserInfo> get_user_info(const std::string& auth);
    // Lists; empty when the panel gives none.
    std::vector<PlanRecord> get_plans(const std::string& auth);
    std::vector<OrderRecord> get_orders(const std::string& auth);
    std::vector<PaymentMethod> get_payment_methods(const std::string& auth);
    std::vector<TicketRecord> get_tickets(const std::string& auth);

    // plan_id and method_id may be numbers or integer texts; an empty value counts as 0, any
    // other non-integer raises std::invalid_argument.
    std::string save_order(const std::string& auth, const std::string& period, const Json& plan_id,
                           const std::string& coupon_code = "");
    // The order detail record (all defaults when the panel gave none).
    OrderDetail get_order_detail(const std::string& auth, const std::string& trade_no);
    // The payment page URL; empty when the panel answered that the order needed no payment
    // (type -1, data true: an order whose total is 0).
    std::string checkout_order(const std::string& auth, const std::string& trade_no,
                               const Json& method_id);
    bool cancel_order(const std::string& auth, const std::string& trade_no);
    // The same cancel, judged: a refusal (an error status, or no true data) raises ApiError
    // with the panel's message, or "取消失败". For the user's own cancel, which must not be
    // reported done when the panel kept the order.
    void cancel_order_judged(const std::string& auth, const std::string& trade_no);

    bool save_ticket(const std::string& auth, const std::string& subject,
                     const std::string& message, const std::string& level = "1");
    // The ticket detail record (no status and no messages when the panel gave none). Ticket
    // ids as plan_id, but an empty one is no id either.
    TicketDetail get_ticket_detail(const std::string& auth, const Json& ticket_id);
    bool reply_ticket(const std::string& auth, const Json& ticket_id, const std::string& message);
    bool close_ticket(const std::string& auth, const Json& ticket_id);

  private:
    // GET of an authenticated read operation: the parsed body (null when not JSON).
    Json read_body(const std::string& path, const std::string& auth,
                   const http::Headers& params = {});
    // data of a read when it is a list (else an empty list) or an object (else null).
    Json read_list(const std::string& path, const std::string& auth);
    Json read_object(const std::string& path, const std::string& auth,
                     const http::Headers& params = {});
    void ticket_write(const std::string& path, const Json& body, const std::string& auth,
                      const std::string& fallback, bool with_status_in_fallback);
};
