#pragma once
// Plan presentation rules shared by the store, the order dialog and the account page: display
// names by traffic tier, the orderable periods, badge texts, description lines, order states
// and payment method labels. Pure functions of the panel's records; money is in cents.
#include <string>
#include <vector>

#include "app/panel/records.h"

namespace plans {

struct Period {
    std::string key;    // the price field, also the period sent when ordering
    std::string label;  // the period card's caption
    long long price = 0;
    bool operator==(const Period& o) const {
        return key == o.key && label == o.label && price == o.price;
    }
};

// Chinese name of a period key; empty when the key has none.
std::string period_zh(const std::string& key);
// The name of the key, or the key itself when it has none.
std::string period_name(const std::string& key);

std::string map_plan_name(const PlanRecord& plan);
long long lowest_price(const PlanRecord& plan);
std::string default_period(const PlanRecord& plan);
std::vector<Period> available_periods(const PlanRecord& plan);
// What the order dialog offers: the available periods, then a traffic reset when it has a price.
std::vector<Period> order_periods(const PlanRecord& plan);
// The period the order dialog selects first: the default, or the first offered one when the
// default is not offered.
std::string initial_period(const PlanRecord& plan);
std::string speed_text(const PlanRecord& plan);
std::string device_text(const PlanRecord& plan);
std::string traffic_text(const PlanRecord& plan);
std::vector<std::string> content_lines(const PlanRecord& plan);
// "/不限时" for a plan whose own name says so, else "/月".
std::string price_unit(const PlanRecord& plan);

std::string order_status_text(long long status);
// StatusPill tone of an order status: warn (pending), ok (paid), neutral (cancelled), danger
// (anything else).
std::string order_status_tone(long long status);
// The plan line of an order row: plan name (or "-") and the period's name in brackets.
std::string order_plan_line(const OrderRecord& order);

// cents / 100 with one decimal ("19.9", "20.0") and with two ("0.00").
std::string yuan_1(long long cents);
std::string yuan_2(long long cents);
// "¥ 12.30": the form of prices in the order and payment dialogs.
std::string yuan_amount(long long cents);

// Payment method label: name (or "支付方式"), four blanks, and the fee part.
std::string method_label(const PaymentMethod& method);

}  // namespace plans
