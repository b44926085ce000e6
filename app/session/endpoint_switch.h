#pragma once
// The endpoint switch ("修复接口") without its question: between the default discovery
// endpoint and the repair one. The login window and the main window ask the user first
// (app/ui/dialogs/endpoint_question.h), then run this on a task.
#include "app/base/json.h"

class ApiClient;

namespace endpoint_switch {

// Stores use_fix_api = use_fix and fetches the discovery document through it; on failure the
// previous value is stored again and the error goes on to the caller. Touches only the
// settings and api, so it runs on a worker thread.
Json run(ApiClient& api, bool use_fix);

}  // namespace endpoint_switch
