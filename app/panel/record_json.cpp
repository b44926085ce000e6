#include "app/panel/record_json.h"

#include "app/base/utils.h"

namespace {

long long num(const Json& j, const char* key) {
    return utils::as_int(utils::field(j, key));
}

std::string text_of(const Json& j, const char* key) {
    return utils::as_text(utils::field(j, key));
}

// A status that means something only as a whole number (or an integer text).
long long strict_int(const Json& v, long long otherwise) {
    long long out = 0;
    return utils::to_int(v, out) ? out : otherwise;
}

// Open tickets carry the number 0; the text "0" or false is not taken for it.
long long ticket_status(const Json& v) {
    if (!v.is_number()) return TicketStatus::CLOSED;
    if (v.get<double>() == 0.0) return TicketStatus::OPEN;
    const long long n = utils::as_int(v);
    return n == TicketStatus::OPEN ? TicketStatus::CLOSED : n;
}

}  // namespace

void from_json(const Json& j, LoginPayload& r) {
    r = LoginPayload{};
    r.token = text_of(j, "token");
    r.auth_data = text_of(j, "auth_data");
}

void from_json(const Json& j, SubscriptionRecord& r) {
    r = SubscriptionRecord{};
    r.empty = !j.is_object() || j.empty();
    if (r.empty) return;
    const Json& plan = utils::field(j, "plan");
    r.plan.id = num(plan, "id");
    r.plan.name = text_of(plan, "name");
    const Json& plan_id = utils::field(j, "plan_id");
    r.plan_id = plan_id.is_null() ? r.plan.id : utils::as_int(plan_id);
    r.expired_at = num(j, "expired_at");
    r.transfer_enable = num(j, "transfer_enable");
    r.u = num(j, "u");
    r.d = num(j, "d");
    r.subscribe_url = text_of(j, "subscribe_url");
}

void to_json(Json& j, const SubscriptionRecord& r) {
    j = Json::object();
    if (r.empty) return;
    j["plan_id"] = r.plan_id;
    j["plan"] = Json{{"id", r.plan.id}, {"name", r.plan.name}};
    j["expired_at"] = r.expired_at;
    j["transfer_enable"] = r.transfer_enable;
    j["u"] = r.u;
    j["d"] = r.d;
    j["subscribe_url"] = r.subscribe_url;
}

void from_json(const Json& j, UserInfo& r) {
    r = UserInfo{};
    r.email = text_of(j, "email");
    r.uuid = text_of(j, "uuid");
    r.balance = num(j, "balance");
    r.commission_balance = num(j, "commissionBalance");
}

void to_json(Json& j, const UserInfo& r) {
    j = Json{{"email", r.email},
             {"uuid", r.uuid},
             {"balance", r.balance},
             {"commissionBalance", r.commission_balance}};
}

void from_json(const Json& j, PlanRecord& r) {
    r = PlanRecord{};
    r.id = num(j, "id");
    r.name = text_of(j, "name");
    r.transfer_enable = num(j, "transfer_enable");
    r.speed_limit = num(j, "speed_limit");
    r.capacity_limit = num(j, "capacity_limit");
    r.content = text_of(j, "content");
    r.month_price = num(j, "month_price");
    r.quarter_price = num(j, "quarter_price");
    r.half_year_price = num(j, "half_year_price");
    r.year_price = num(j, "year_price");
    r.onetime_price = num(j, "onetime_price");
    r.reset_price = num(j, "reset_price");
}

void from_json(const Json& j, OrderRecord& r) {
    r = OrderRecord{};
    r.trade_no = text_of(j, "trade_no");
    r.status = strict_int(utils::field(j, "status"), OrderRecord::UNKNOWN_STATUS);
    r.plan_name = text_of(utils::field(j, "plan"), "name");
    r.period = text_of(j, "period");
    r.total_amount = num(j, "total_amount");
    r.created_at = num(j, "created_at");
}

void from_json(const Json& j, OrderDetail& r) {
    r = OrderDetail{};
    r.total_amount = num(j, "total_amount");
}

void from_json(const Json& j, PaymentMethod& r) {
    r = PaymentMethod{};
    r.id = num(j, "id");
    r.name = text_of(j, "name");
    const Json& fee = utils::field(j, "handling_fee_percent");
    r.handling_fee_percent = utils::as_text(fee);
    if (r.handling_fee_percent.empty() || fee == Json(0)) r.handling_fee_percent = "0";
}

void from_json(const Json& j, TicketRecord& r) {
    r = TicketRecord{};
    r.id = num(j, "id");
    r.subject = text_of(j, "subject");
    r.status = ticket_status(utils::field(j, "status"));
    r.created_at = num(j, "created_at");
}

void from_json(const Json& j, TicketMessage& r) {
    r = TicketMessage{};
    r.message = text_of(j, "message");
    const Json& me = utils::field(j, "is_me");
    // PHP panels may send 1 for true.
    r.is_me = me.is_boolean() ? me.get<bool>() : (me.is_number() && me.get<double>() != 0.0);
    r.created_at = num(j, "created_at");
}

void from_json(const Json& j, TicketDetail& r) {
    r = TicketDetail{};
    if (j.is_object() && j.contains("status")) r.status = ticket_status(j["status"]);
    const Json& list = utils::field(j, "message");
    if (!list.is_array()) return;
    for (const Json& m : list) {
        if (m.is_object())
            r.messages.push_back(records::read<TicketMessage>(m));
        else
            ++r.skipped;
    }
}
