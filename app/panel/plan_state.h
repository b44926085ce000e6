#pragma once
// Plan rules every screen that sells, shows or uses a plan shares: the state of a subscription
// record and which record speaks for the account. Pure functions; time comes from utils::now().
#include <string>

#include "app/base/json.h"
#include "app/panel/records.h"

namespace plan {

enum class State { Unknown, None, Expired, Exhausted, Ok };

// "unknown", "none", "expired", "exhausted", "ok".
const char* name(State state);

// Unknown for an empty record; None without a plan id or with the panel's "no plan"
// placeholder plan; Expired past expired_at (0: never); Exhausted when u + d exceeds
// transfer_enable (0: unlimited); else Ok.
State state_of(const SubscriptionRecord& record);

// Connect and the node list go ahead: the plan is usable, or not known yet.
bool usable(State state);

// The record to read: the one loaded in this run when it holds anything, else the cached one.
const SubscriptionRecord& current_record(const SubscriptionRecord& loaded,
                                         const SubscriptionRecord& cached);

// subscribe_url of the first non-empty record of preferred, loaded, cached.
std::string subscribe_url(const SubscriptionRecord& preferred, const SubscriptionRecord& loaded,
                          const SubscriptionRecord& cached);

// The same rules over records still held as the panel's JSON (the settings' cached copy).
// A record that says nothing: null, an empty object, or neither object nor array.
bool is_empty_record(const Json& record);
const Json& current_record(const Json& loaded, const Json& cached);
State state_of(const Json& record);
std::string subscribe_url(const Json& preferred, const Json& loaded, const Json& cached);

}  // namespace plan
