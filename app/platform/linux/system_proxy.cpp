#include "app/platform/system_proxy.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace platform {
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

// Opened and released within each operation, like the registry key it stands in for.
GSettings* open_settings(const char* id, std::string* why) {
    if (!schema_installed(id)) {
        if (why) *why = std::string("GSettings schema ") + id + " is not installed";
        return nullptr;
    }
    return g_settings_new(id);
}

// g_settings_set_* answer false for a key the desktop has locked.
bool written(bool ok, const char* key, std::string* why) {
    if (!ok && why && why->empty()) *why = std::string("GSettings key ") + key + " is not writable";
    return ok;
}

bool set_host_port(const char* child_id, const std::string& host, int port, std::string* why) {
    GSettings* s = open_settings(child_id, nullptr);
    if (!s) return true;  // a schema without this child: nothing to point
    bool ok = written(g_settings_set_string(s, "host", host.c_str()), "host", why);
    ok = written(g_settings_set_int(s, "port", port), "port", why) && ok;
    g_object_unref(s);
    return ok;
}

}  // namespace

bool proxy_enable(const std::string& host, int port, std::string* why) {
    GSettings* s = open_settings(SCHEMA, why);
    if (!s) return false;
    std::string reason;
    bool ok = set_host_port("org.gnome.system.proxy.http", host, port, &reason);
    ok = set_host_port("org.gnome.system.proxy.https", host, port, &reason) && ok;
    ok = set_host_port("org.gnome.system.proxy.socks", host, port, &reason) && ok;
    const char* ignore[] = {"localhost", "127.0.0.0/8", "::1", nullptr};
    ok = written(g_settings_set_strv(s, "ignore-hosts", ignore), "ignore-hosts", &reason) && ok;
    ok = written(g_settings_set_string(s, "mode", "manual"), "mode", &reason) && ok;
    g_object_unref(s);
    g_settings_sync();
    if (!ok && why) *why = reason;
    return ok;
}

bool proxy_disable(std::string* why) {
    GSettings* s = open_settings(SCHEMA, why);
    if (!s) return false;
    const bool ok = written(g_settings_set_string(s, "mode", "none"), "mode", why);
    g_object_unref(s);
    g_settings_sync();
    return ok;
}

bool proxy_is_enabled() {
    GSettings* s = open_settings(SCHEMA, nullptr);
    if (!s) return false;
    gchar* mode = g_settings_get_string(s, "mode");
    bool on = mode && std::strcmp(mode, "manual") == 0;
    g_free(mode);
    g_object_unref(s);
    return on;
}

std::string proxy_http_host() {
    GSettings* s = open_settings("org.gnome.system.proxy.http", nullptr);
    if (!s) return "";
    gchar* host = g_settings_get_string(s, "host");
    std::string out = host ? host : "";
    g_free(host);
    g_object_unref(s);
    return out;
}

int proxy_http_port() {
    GSettings* s = open_settings("org.gnome.system.proxy.http", nullptr);
    if (!s) return 0;
    int port = g_settings_get_int(s, "port");
    g_object_unref(s);
    return port;
}

bool port_listening(const std::string& host, int port, int timeout_ms) {
    if (port <= 0 || port > 65535) return false;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res)
        return false;
    bool ok = false;
    for (addrinfo* ai = res; ai && !ok; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) continue;
        int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (rc == 0) {
            ok = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, timeout_ms) == 1) {
                int err = 0;
                socklen_t len = sizeof err;
                ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
            }
        }
        ::close(fd);
    }
    freeaddrinfo(res);
    return ok;
}

}  // namespace platform
