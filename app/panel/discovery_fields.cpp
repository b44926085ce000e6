#include "app/panel/discovery_fields.h"

#include "app/base/storage.h"
#include "app/base/utils.h"

namespace discovery_fields {

std::string chat_site_id() {
    const Json doc = storage::get(storage::Key::CachedConfig);
    const Json& raw = utils::field(doc, "crisp_id");
    return raw.is_string() ? raw.get<std::string>() : std::string();
}

}  // namespace discovery_fields
