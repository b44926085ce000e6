#pragma once
// Subscription download and the runtime profile the core is started with.
#include <memory>
#include <string>
#include <vector>

#include "app/json.h"

struct fy_document;

namespace subscription {

inline const std::string AUTO_GROUP = "自动选择";

// GET the subscription (direct, never proxied) with retries; the body as UTF-8 text.
// Raises SubscriptionError on an empty body (never retried) or the last transport/status error.
std::string download_subscription_raw(const std::string& url, double timeout = 60, int retries = 2);

// The patched profile: an owned YAML document. Movable, not copyable.
class Profile {
  public:
    Profile();
    explicit Profile(fy_document* doc);
    ~Profile();
    Profile(Profile&&) noexcept;
    Profile& operator=(Profile&&) noexcept;
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    fy_document* doc() const { return doc_; }
    bool has(const std::string& key) const;
    // A JSON view of a top-level key (aliases resolved, bounded); null when absent.
    Json get(const std::string& key) const;
    // The top-level keys in document order.
    std::vector<std::string> keys() const;

  private:
    fy_document* doc_ = nullptr;
};

Profile build_profile_from_subscription(const std::string& text, const std::string& secret);
std::string emit_profile(const Profile& profile);                     // block-style YAML text
void write_profile(const Profile& profile, const std::string& path);  // atomic write
Json nodes_from_subscription(const std::string& text);                // list of {name,type,delay}

}  // namespace subscription
