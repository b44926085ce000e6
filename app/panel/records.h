#pragma once
// The panel's records as the client reads them: plain values, read once from the panel's
// answer (record_json.h) so that nothing above the panel client walks a JSON tree. Texts are
// UTF-8, money in cents, times in Unix seconds; a field the panel left out or sent in a shape
// the client cannot use reads as its default.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// data of sign-in and registration.
struct LoginPayload {
    std::string token;
    std::string auth_data;
    // The Authorization value of later requests: auth_data, or the token when that is empty.
    std::string authorization() const { return auth_data.empty() ? token : auth_data; }
};

// The subscribed plan as a subscription record names it.
struct SubscribedPlan {
    long long id = 0;
    std::string name;
};

// data of user/getSubscribe; also the cached copy in the settings.
struct SubscriptionRecord {
    // The panel said nothing: no answer, an empty object or no object at all.
    bool empty = true;
    // plan_id, or plan.id when the panel left plan_id out (or sent null); 0 or less: no plan.
    long long plan_id = 0;
    SubscribedPlan plan;
    // 0: no expiry.
    long long expired_at = 0;
    // Bytes; 0 allowance means unlimited.
    long long transfer_enable = 0;
    long long u = 0;
    long long d = 0;
    std::string subscribe_url;
};

// data of user/info.
struct UserInfo {
    std::string email;
    std::string uuid;
    long long balance = 0;
    long long commission_balance = 0;
};

// One element of user/plan/fetch. Traffic in gigabytes; prices in cents, 0 when the period is
// not offered.
struct PlanRecord {
    long long id = 0;
    std::string name;
    long long transfer_enable = 0;
    long long speed_limit = 0;
    long long capacity_limit = 0;
    std::string content;
    long long month_price = 0;
    long long quarter_price = 0;
    long long half_year_price = 0;
    long long year_price = 0;
    long long onetime_price = 0;
    long long reset_price = 0;
    // The price of a period named by its price field ("month_price", …); 0 for any other name.
    long long price(const std::string& period) const;
};

// One element of user/order/fetch.
struct OrderRecord {
    // Status values the panel uses; UNKNOWN_STATUS stands for one that is no whole number.
    static constexpr long long PENDING = 0;
    static constexpr long long UNKNOWN_STATUS = -1;

    std::string trade_no;
    long long status = UNKNOWN_STATUS;
    std::string plan_name;
    // A price field name such as "month_price"; may be empty.
    std::string period;
    long long total_amount = 0;
    long long created_at = 0;
};

// data of user/order/detail.
struct OrderDetail {
    long long total_amount = 0;
};

// One element of user/order/getPaymentMethod.
struct PaymentMethod {
    long long id = 0;
    std::string name;
    // As the panel wrote it ("0", "0.00", "2.5"); "0" when it sent nothing or the number 0.
    std::string handling_fee_percent = "0";
};

// Ticket status as the ticket records carry it: open only when the panel sent the number 0.
struct TicketStatus {
    static constexpr long long OPEN = 0;
    // A value that says nothing (text, a boolean, absent): the ticket counts as closed.
    static constexpr long long CLOSED = -1;
};

// One element of user/ticket/fetch.
struct TicketRecord {
    long long id = 0;
    std::string subject;
    long long status = TicketStatus::CLOSED;
    long long created_at = 0;
    bool open() const { return status == TicketStatus::OPEN; }
};

// One message of a ticket detail.
struct TicketMessage {
    std::string message;
    // The user's own message (PHP panels may send 1 for true).
    bool is_me = false;
    long long created_at = 0;
};

// data of user/ticket/fetch with an id.
struct TicketDetail {
    // Absent when the record carries no status at all.
    std::optional<long long> status;
    std::vector<TicketMessage> messages;
    // Entries of the panel's list that were no message record and were left out.
    std::size_t skipped = 0;
};
