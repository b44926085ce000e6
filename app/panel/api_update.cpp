// The update variant of discovery. Endpoints are not always in step: one may already publish
// this client's update keys while another still serves an older document, so every endpoint is
// asked instead of stopping at the first that answers. A Linux build prefers a document with
// its own keys and takes one with the PC keys otherwise.
#include <cmath>

#include "app/base/logger.h"
#include "app/base/utils.h"
#include "app/panel/api.h"

namespace {

bool has_any(const Json& doc, const std::vector<std::string>& keys) {
    for (const auto& key : keys)
        if (doc.contains(key)) return true;
    return false;
}

// How well a document serves this client: 2 with this system's own update keys, 1 with the
// PC keys a Linux build falls back to, 0 with neither.
int rank(const Json& doc) {
    if (has_any(doc, config::OWN_UPDATE_KEYS)) return 2;
    return has_any(doc, config::CLIENT_UPDATE_KEYS) ? 1 : 0;
}

// The document's code as an integer (absent counts as 0); ApiError when it is not one.
long long document_code(const Json& doc) {
    const Json& c = utils::field(doc, "code");
    if (c.is_null()) return 0;
    long long code = 0;
    if (utils::to_int(c, code)) return code;
    if (c.is_number_float() && std::isfinite(c.get<double>()) &&
        c.get<double>() == std::floor(c.get<double>()))
        return static_cast<long long>(c.get<double>());
    throw ApiError("code 不是整数：" + (c.is_string() ? c.get<std::string>() : c.dump()));
}

}  // namespace

Json ApiClient::fetch_update_config() {
    Json fallback;
    int fallback_rank = -1;
    std::string fallback_url;
    for (const auto& base : _config_bases()) {
        for (const auto& url : _config_candidates(base)) {
            Json doc;
            try {
                doc = _json_or_none(_request("POST", url, Json::object()));
            } catch (const ReloginRequired&) {
                throw;
            } catch (const std::exception&) {
                continue;  // this candidate is down; the next may answer
            }
            if (doc.is_null()) doc = Json::object();
            if (!doc.is_object()) throw ApiError("返回内容不是 JSON 对象：" + url);
            if (document_code(doc) != 1) continue;
            const int r = rank(doc);
            if (r == 2) {
                logger::i("api", "更新配置取自 " + url);
                return doc;
            }
            // The first document of the best kind seen so far waits while the others are asked.
            if (r > fallback_rank) {
                fallback_rank = r;
                fallback = std::move(doc);
                fallback_url = url;
            }
            break;  // this endpoint answered without this system's keys; the next may have them
        }
    }
    if (fallback_rank == 1) logger::i("api", "更新配置取自 " + fallback_url);
    return fallback;
}
