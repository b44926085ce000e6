#include "app/session/endpoint_switch.h"

#include "app/base/storage.h"
#include "app/panel/api.h"

namespace endpoint_switch {

Json run(ApiClient& api, bool use_fix) {
    storage::set(storage::Key::UseFixApi, use_fix);
    try {
        api.fetch_remote_config("fixapi");
    } catch (...) {
        storage::set(storage::Key::UseFixApi, !use_fix);
        throw;
    }
    return Json(true);
}

}  // namespace endpoint_switch
