#pragma once
// Reading the panel's records from its JSON answers, and writing back the one record the
// client keeps (the cached subscription). Every reader takes any JSON value and never throws:
// numbers may come as integer texts, absent, null or mistyped fields read as the default.
// The readers are the ADL hooks of the JSON library, so `value.get<PlanRecord>()` works too.
#include <vector>

#include "app/base/json.h"
#include "app/panel/records.h"

void from_json(const Json& j, LoginPayload& r);
void from_json(const Json& j, SubscriptionRecord& r);
void from_json(const Json& j, UserInfo& r);
void from_json(const Json& j, PlanRecord& r);
void from_json(const Json& j, OrderRecord& r);
void from_json(const Json& j, OrderDetail& r);
void from_json(const Json& j, PaymentMethod& r);
void from_json(const Json& j, TicketRecord& r);
void from_json(const Json& j, TicketMessage& r);
void from_json(const Json& j, TicketDetail& r);

// Records the window keeps as JSON, in the panel's own field names and types; {} for an empty
// subscription record. Reading them back gives the same record.
void to_json(Json& j, const SubscriptionRecord& r);
void to_json(Json& j, const UserInfo& r);

namespace records {

template <class T>
T read(const Json& j) {
    T r;
    from_json(j, r);
    return r;
}

// The records of a panel list: its object elements in order; anything else is left out, and
// a value that is no list gives none.
template <class T>
std::vector<T> read_list(const Json& list) {
    std::vector<T> out;
    if (!list.is_array()) return out;
    out.reserve(list.size());
    for (const Json& item : list)
        if (item.is_object()) out.push_back(read<T>(item));
    return out;
}

}  // namespace records
