#include "app/panel/records.h"

long long PlanRecord::price(const std::string& period) const {
    if (period == "month_price") return month_price;
    if (period == "quarter_price") return quarter_price;
    if (period == "half_year_price") return half_year_price;
    if (period == "year_price") return year_price;
    if (period == "onetime_price") return onetime_price;
    if (period == "reset_price") return reset_price;
    return 0;
}
