#include "app/core/system_proxy.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/base/json.h"
#include "app/base/logger.h"
#include "app/base/utils.h"
#include "app/platform/guardian.h"
#include "app/platform/system_proxy.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const char* const LOCAL_HOSTS[] = {"localhost", "127.*", "<local>"};
#else
const char* const LOCAL_HOSTS[] = {"localhost", "127.0.0.0/8", "::1"};
#endif

Json to_json(const platform::ProxySetting& s) {
    return Json{{"mode", s.mode},
                {"http", {s.http_host, s.http_port}},
                {"https", {s.https_host, s.https_port}},
                {"socks", {s.socks_host, s.socks_port}},
                {"pac_url", s.pac_url},
                {"ignore_hosts", s.ignore_hosts}};
}

platform::ProxySetting from_json(const Json& j) {
    platform::ProxySetting s;
    auto server = [&](const char* key, std::string& host, int& port) {
        const Json& v = utils::field(j, key);
        if (v.is_array() && v.size() == 2 && v[0].is_string() && v[1].is_number_integer()) {
            host = v[0].get<std::string>();
            port = v[1].get<int>();
        }
    };
    s.mode = utils::as_text(utils::field(j, "mode"));
    if (s.mode.empty()) s.mode = "none";
    server("http", s.http_host, s.http_port);
    server("https", s.https_host, s.https_port);
    server("socks", s.socks_host, s.socks_port);
    s.pac_url = utils::as_text(utils::field(j, "pac_url"));
    const Json& ignore = utils::field(j, "ignore_hosts");
    if (ignore.is_array())
        for (const auto& h : ignore)
            if (h.is_string()) s.ignore_hosts.push_back(h.get<std::string>());
    return s;
}

// {"backend", "port", "before"} written by enable; null when there is none or it is unreadable.
Json load_memory() {
    std::ifstream in(WindowsProxy::memory_path(), std::ios::binary);
    if (!in) return nullptr;
    std::stringstream text;
    text << in.rdbuf();
    Json j = Json::parse(text.str(), nullptr, false);
    return j.is_object() ? j : Json(nullptr);
}

void save_memory(const Json& memory) {
    utils::data_dir();  // the first write makes the folder
    const std::string path = WindowsProxy::memory_path();
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << memory.dump(2);
        if (!out) throw std::runtime_error("无法保存系统代理的原有设置：" + path);
    }
    fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write);
    fs::rename(tmp, path);
}

void forget_memory() {
    std::error_code ec;
    fs::remove(WindowsProxy::memory_path(), ec);
}

bool points_at_us(const platform::ProxySetting& s, int port) {
    return s.mode == "manual" && (s.http_host == "127.0.0.1" || s.http_host == "localhost") &&
           s.http_port == port;
}

// What the guardian leaves when the client dies: ours, switched off, servers still ours.
bool switched_off_for_us(const platform::ProxySetting& s, int port) {
    return s.mode == "none" && (s.http_host == "127.0.0.1" || s.http_host == "localhost") &&
           s.http_port == port;
}

int remembered_port(const Json& memory) {
    const Json& p = utils::field(memory, "port");
    return p.is_number_integer() ? p.get<int>() : config::MIXED_PORT;
}

bool same_backend(const Json& memory) {
    return utils::as_text(utils::field(memory, "backend")) ==
           platform::proxy_backend_name(platform::proxy_backend());
}

std::runtime_error cannot_set(const std::string& why, int port) {
    return std::runtime_error("无法设置系统代理：" + why +
                              "。请手动将系统代理设为 127.0.0.1:" + std::to_string(port));
}

}  // namespace

std::string WindowsProxy::memory_path() {
    return (fs::path(utils::data_dir_path()) / "system-proxy-before.json").string();
}

int WindowsProxy::our_port() {
    const Json memory = load_memory();
    return memory.is_object() && same_backend(memory) ? remembered_port(memory)
                                                      : config::MIXED_PORT;
}

void WindowsProxy::enable(int port) {
    // Claimed before the switch: a client killed right after it still gets its proxy back off.
    platform::guardian_watch_proxy(port);
    std::string why;
    platform::ProxySetting current;
    if (!platform::proxy_read(current, &why)) throw cannot_set(why, port);

    // The user's own setting is what disable puts back. A setting that is ours already (a
    // second enable, or one left by a crash) is not the user's: keep the earlier memory.
    Json memory = load_memory();
    if (!memory.is_object() || !same_backend(memory)) memory = nullptr;
    // A setting the guardian switched off after a crash is ours too: the user's own one is
    // still the remembered one.
    const bool ours_now =
        points_at_us(current, port) || points_at_us(current, config::MIXED_PORT) ||
        (memory.is_object() && (points_at_us(current, remembered_port(memory)) ||
                                switched_off_for_us(current, remembered_port(memory))));
    const bool had_memory = memory.is_object();
    platform::ProxySetting before = current;
    if (had_memory && ours_now) {
        before = from_json(memory["before"]);
    } else if (ours_now) {
        // Left on by a run that kept no memory: switching off is all that can be put back.
        before = platform::ProxySetting{};
        before.ignore_hosts = current.ignore_hosts;
    }
    save_memory(Json{{"backend", platform::proxy_backend_name(platform::proxy_backend())},
                     {"port", port},
                     {"before", to_json(before)}});

    platform::ProxySetting ours = current;
    ours.mode = "manual";
    ours.http_host = ours.https_host = ours.socks_host = "127.0.0.1";
    ours.http_port = ours.https_port = ours.socks_port = port;
    // WinINet asks a PAC script before the server, so it would bypass us; disable brings it back.
    ours.pac_url.clear();
    // The user's exceptions stay; ours join them.
    ours.ignore_hosts = before.ignore_hosts;
    for (const char* h : LOCAL_HOSTS)
        if (std::find(ours.ignore_hosts.begin(), ours.ignore_hosts.end(), h) ==
            ours.ignore_hosts.end())
            ours.ignore_hosts.push_back(h);
    if (!platform::proxy_write(ours, &why)) {
        // Whatever part of it landed is taken back.
        std::string ignored;
        platform::proxy_write(current, &ignored);
        if (!had_memory) forget_memory();
        platform::guardian_forget_proxy();
        throw cannot_set(why, port);
    }
    logger::i("core", "系统代理已开启 127.0.0.1:" + std::to_string(port));
}

void WindowsProxy::disable() {
    std::string why;
    platform::ProxySetting current;
    if (!platform::proxy_read(current, &why)) throw std::runtime_error("无法关闭系统代理：" + why);
    const Json memory = load_memory();
    platform::ProxySetting target = current;
    if (memory.is_object() && same_backend(memory)) {
        const int port = remembered_port(memory);
        if (!points_at_us(current, port) && !switched_off_for_us(current, port)) {
            // Changed by the user while we were connected: theirs now.
            forget_memory();
            platform::guardian_forget_proxy();
            logger::i("core", "系统代理已由用户更改，保持不变");
            return;
        }
        const platform::ProxySetting before = from_json(memory["before"]);
        target.mode = before.mode;
        target.pac_url = before.pac_url;
        target.ignore_hosts = before.ignore_hosts;
        // Servers the user had filled in come back; empty ones keep ours, which no mode but
        // manual reads.
        if (!before.http_host.empty())
            target.http_host = before.http_host, target.http_port = before.http_port;
        if (!before.https_host.empty())
            target.https_host = before.https_host, target.https_port = before.https_port;
        if (!before.socks_host.empty())
            target.socks_host = before.socks_host, target.socks_port = before.socks_port;
    } else {
        target.mode = "none";
    }
    if (!platform::proxy_write(target, &why)) throw std::runtime_error("无法关闭系统代理：" + why);
    forget_memory();
    platform::guardian_forget_proxy();
    logger::i("core", "系统代理已关闭");
}

bool WindowsProxy::left_off_by_guardian() {
    const Json memory = load_memory();
    if (!memory.is_object() || !same_backend(memory)) return false;
    platform::ProxySetting current;
    return platform::proxy_read(current, nullptr) &&
           switched_off_for_us(current, remembered_port(memory));
}

bool WindowsProxy::is_enabled() {
    try {
        return platform::proxy_is_enabled();
    } catch (...) {
        return false;
    }
}

bool WindowsProxy::is_ours() {
    try {
        platform::ProxySetting current;
        if (!platform::proxy_read(current, nullptr)) return false;
        return points_at_us(current, our_port());
    } catch (...) {
        return false;
    }
}

bool is_port_listening(int port, const std::string& host) {
    try {
        return platform::port_listening(host, port, 500);
    } catch (...) {
        return false;
    }
}
