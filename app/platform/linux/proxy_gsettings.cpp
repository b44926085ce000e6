// GNOME and its kin: org.gnome.system.proxy and its http, https and socks children.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "app/platform/linux/gsettings_lock.h"
#include "app/platform/linux/proxy_backends.h"

namespace platform::gsettings_proxy {
namespace {

constexpr const char* SCHEMA = "org.gnome.system.proxy";

bool schema_installed(const char* id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
    if (!schema) return false;
    g_settings_schema_unref(schema);
    return true;
}

// GIO falls back to a backend that keeps values in this process only (no dconf installed, or
// GSETTINGS_BACKEND=memory): a write there reads back fine but no other program sees it.
bool backend_persists(std::string* why) {
    GSettingsBackend* backend = g_settings_backend_get_default();
    if (!backend) {
        if (why) *why = "GSettings 没有可用的存储后端";
        return false;
    }
    const char* type = G_OBJECT_TYPE_NAME(backend);
    const bool volatile_backend = std::strcmp(type, "GMemorySettingsBackend") == 0 ||
                                  std::strcmp(type, "GNullSettingsBackend") == 0;
    g_object_unref(backend);
    if (volatile_backend && why)
        *why = "GSettings 只有内存后端（未安装 dconf），设置不会对其他程序生效";
    return !volatile_backend;
}

// Opened and released within each operation, like the registry key it stands in for.
GSettings* open(const char* id, std::string* why) {
    if (!schema_installed(id)) {
        if (why) *why = std::string("未安装 GSettings 架构 ") + id;
        return nullptr;
    }
    return g_settings_new(id);
}

std::string get_string(GSettings* s, const char* key) {
    gchar* v = g_settings_get_string(s, key);
    std::string out = v ? v : "";
    g_free(v);
    return out;
}

void read_child(const char* id, std::string& host, int& port) {
    GSettings* s = open(id, nullptr);
    if (!s) return;
    host = get_string(s, "host");
    port = g_settings_get_int(s, "port");
    g_object_unref(s);
}

bool writable(GSettings* s, const char* id, const char* key, std::string* why) {
    if (g_settings_is_writable(s, key)) return true;
    if (why) *why = std::string("GSettings 键 ") + id + " " + key + " 已被锁定";
    return false;
}

bool write_child(const char* id, const std::string& host, int port, std::string* why) {
    GSettings* s = open(id, nullptr);
    if (!s) return true;  // a schema without this child: nothing to point
    bool ok = writable(s, id, "host", why) && writable(s, id, "port", why);
    ok = ok && g_settings_set_string(s, "host", host.c_str());
    ok = ok && g_settings_set_int(s, "port", port);
    g_object_unref(s);
    if (!ok && why && why->empty()) *why = std::string("无法写入 GSettings ") + id;
    return ok;
}

}  // namespace

bool read(ProxySetting& out, std::string* why) {
    // The connect task writes on a worker while the window reads on its own thread.
    const GSettingsLock one_at_a_time;
    GSettings* s = open(SCHEMA, why);
    if (!s) return false;
    ProxySetting r;
    r.mode = get_string(s, "mode");
    r.pac_url = get_string(s, "autoconfig-url");
    gchar** ignore = g_settings_get_strv(s, "ignore-hosts");
    for (gchar** p = ignore; p && *p; ++p) r.ignore_hosts.emplace_back(*p);
    g_strfreev(ignore);
    g_object_unref(s);
    read_child("org.gnome.system.proxy.http", r.http_host, r.http_port);
    read_child("org.gnome.system.proxy.https", r.https_host, r.https_port);
    read_child("org.gnome.system.proxy.socks", r.socks_host, r.socks_port);
    out = r;
    return true;
}

namespace {

// One pass over every key; false with the reason when a key is locked or refused.
bool write_once(const ProxySetting& setting, std::string& reason) {
    GSettings* s = open(SCHEMA, &reason);
    if (!s) return false;
    bool ok = writable(s, SCHEMA, "mode", &reason) &&
              writable(s, SCHEMA, "ignore-hosts", &reason) &&
              writable(s, SCHEMA, "autoconfig-url", &reason);
    // The hosts first and the mode last, so that programs following the mode never see it
    // pointing at a half-written server.
    ok = ok &&
         write_child("org.gnome.system.proxy.http", setting.http_host, setting.http_port, &reason);
    ok = ok && write_child("org.gnome.system.proxy.https", setting.https_host, setting.https_port,
                           &reason);
    ok = ok && write_child("org.gnome.system.proxy.socks", setting.socks_host, setting.socks_port,
                           &reason);
    if (ok) {
        std::vector<const char*> ignore;
        for (const auto& h : setting.ignore_hosts) ignore.push_back(h.c_str());
        ignore.push_back(nullptr);
        ok = g_settings_set_strv(s, "ignore-hosts", ignore.data()) &&
             g_settings_set_string(s, "autoconfig-url", setting.pac_url.c_str()) &&
             g_settings_set_string(s, "mode", setting.mode.c_str());
        if (!ok && reason.empty()) reason = "GSettings 拒绝了代理设置";
    }
    g_object_unref(s);
    g_settings_sync();
    return ok;
}

}  // namespace

bool write(const ProxySetting& setting, std::string* why) {
    // The connect task writes on a worker while the window reads on its own thread.
    const GSettingsLock one_at_a_time;
    if (!backend_persists(why)) return false;
    std::string reason;
    // Read back, so that a setting the desktop did not keep is a failure and not a success.
    // A pass undone by a reload of another program's write is written again before the
    // setting counts as lost.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
        reason.clear();
        if (!write_once(setting, reason)) break;
        ProxySetting back;
        if (read(back, nullptr) && back == setting) return true;
        reason = "GSettings 没有保存代理设置";
    }
    if (why) *why = reason;
    return false;
}

}  // namespace platform::gsettings_proxy
