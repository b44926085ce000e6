#pragma once
// The settings store: one process-wide table persisted as settings.json in the data folder.
// Every setting has a Key; its stored name, default and protection are in one table in
// storage.cpp. password, token, auth_data and the cached subscription's address and token are
// protected on disk (clear ones of an older file are sealed at the first read) and plain to
// every caller.
#include <string>
#include <utility>

#include "app/base/json.h"

namespace storage {

// One entry per setting, in the order the file lists them.
enum class Key {
    Email,
    Password,
    RememberMe,
    Domain,
    Token,
    AuthData,
    IsLogin,
    BaseUrl,
    UseFixApi,
    ManualSubscribeHost,
    IssuedBaseUrl,
    ManualHostBypassed,
    ThemeDark,
    QuickRegisterDate,
    QuickRegisterCount,
    LastQuickRegisterTime,
    SelectedNode,
    VpnConnectTime,
    UpdateSkippedVersion,
    CachedSubscribe,
    CachedConfig,
};

// The name the key has in settings.json.
const char* name(Key key);

// The stored value, or the table's default while nothing is stored.
Json get(Key key);
// Text shortcut: get(key) as text ("" for anything that is not a string).
std::string get_str(Key key);
bool get_bool(Key key);
long long get_int(Key key);

void set(Key key, const Json& value);

// Empty while manual_host_bypassed is true, else manual_subscribe_host trimmed.
std::string effective_manual_host();
// Recomputes base_url from issued_base_url at once; returns (previous, effective).
std::pair<std::string, std::string> reapply_manual_host();

std::string settings_path();

// Tests: forget the cache so the next access reads the file again.
void reset_for_tests();

}  // namespace storage

class PreferenceManager {
  public:
    static void clear_login();
    static void save_config(const Json& document);
};
