#pragma once
// Fields of the cached discovery document that screens show, read where the document is kept.
#include <string>

namespace discovery_fields {

// crisp_id of the cached discovery document when it is text (as written, untrimmed); else
// empty.
std::string chat_site_id();

}  // namespace discovery_fields
