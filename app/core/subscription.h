#pragma once
// Subscription download and the runtime profile the core is started with.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/base/json.h"
#include "app/core/node_model.h"
#include "app/core/yaml_doc.h"

namespace subscription {

inline const std::string AUTO_GROUP = "自动选择";
// The core's built-in outbounds (compared with a name in upper case) and group types (lower case).
inline const std::vector<std::string> BUILTIN_NAMES = {"DIRECT", "REJECT", "REJECT-DROP",
                                                       "PASS",   "GLOBAL", "COMPATIBLE"};
inline const std::vector<std::string> GROUP_TYPES = {"relay", "urltest", "fallback", "selector",
                                                     "loadbalance"};
// Top-level keys the profile never takes from a subscription: listeners of their own (one on
// 0.0.0.0 ignores allow-lan), routing takeover, other controllers and a served folder.
inline const std::vector<std::string> CLIENT_OWNED_KEYS = {"listeners",
                                                           "tun",
                                                           "external-controller-tls",
                                                           "external-controller-unix",
                                                           "external-controller-pipe",
                                                           "external-ui",
                                                           "external-ui-name",
                                                           "external-ui-url",
                                                           "bind-address"};
bool is_builtin_name(const std::string& name);

// An error status (400 and above) from the subscription server.
struct HttpStatusError : std::runtime_error {
    HttpStatusError(long status, const std::string& message)
        : std::runtime_error(message), status(status) {}
    long status;
};

// GET the subscription (direct, never proxied) with retries; the body as UTF-8 text.
// Raises SubscriptionError on an empty body (never retried) or the last transport/status error.
std::string download_subscription_raw(const std::string& url, double timeout = 60, int retries = 2);

// The patched profile: an owned YAML document. Movable, not copyable.
class Profile {
  public:
    Profile() = default;
    explicit Profile(yaml::Doc doc, std::vector<std::string> removed = {})
        : doc_(std::move(doc)), removed_(std::move(removed)) {}
    Profile(Profile&&) noexcept = default;
    Profile& operator=(Profile&&) noexcept = default;
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    const yaml::Doc& doc() const { return doc_; }
    bool has(const std::string& key) const;
    // A JSON view of a top-level key (aliases and merge keys resolved, bounded); null when absent.
    Json get(const std::string& key) const;
    // The top-level keys in document order.
    std::vector<std::string> keys() const;
    // The non-empty text names of the proxy-groups entries that are mappings, in order; read
    // from the document itself, no member list copied.
    std::vector<std::string> group_names() const;
    // The subscription's keys of CLIENT_OWNED_KEYS that were left out, in that list's order.
    const std::vector<std::string>& removed() const { return removed_; }

  private:
    yaml::Doc doc_;
    std::vector<std::string> removed_;
};

Profile build_profile_from_subscription(const std::string& text, const std::string& secret);
// One line naming the keys a profile left out (key names only, never their values).
std::string removed_keys_note(const std::vector<std::string>& keys);
std::string emit_profile(const Profile& profile);                     // block-style YAML text
void write_profile(const Profile& profile, const std::string& path);  // atomic write
// The node list of the main group, {name, type, delay} each: empty for a text that is not a map
// or list. Raises the YAML reader's error, or SubscriptionError for control bytes or bad UTF-8.
Json nodes_from_subscription(const std::string& text);
// The same list in the compact model (type empty where the record has null).
std::vector<nodes::Node> node_list(const std::string& text);
// The same list for a subscription the profile step accepts; raises whatever
// build_profile_from_subscription raises for the text, so both agree on every input.
Json usable_nodes(const std::string& text);

}  // namespace subscription
