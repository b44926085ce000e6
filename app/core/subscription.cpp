#include "app/core/subscription.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "app/base/config.h"
#include "app/base/errors.h"
#include "app/base/http.h"
#include "app/base/logger.h"
#include "app/base/utils.h"
#include "app/platform/files.h"
#include "app/platform/text_codec.h"

namespace subscription {

namespace {

const std::string MSG_EMPTY = "订阅不可用：服务端未下发任何节点内容，套餐可能已到期或尚未开通";
const std::string MSG_UNRECOGNISED = "订阅不可用：订阅内容无法识别，请确认套餐状态后重试";
const std::string MSG_NO_NODES = "订阅不可用：订阅中没有可用节点，请确认套餐状态";
const std::string FAKE_IP_RANGE = "198.18.0.1/16";

// A subscription this large is not a profile; reading it would only cost memory.
constexpr std::size_t MAX_TEXT = 32u * 1024u * 1024u;
// Longest download attempt, in seconds.
constexpr double SUBSCRIPTION_DEADLINE = 600.0;

std::string too_large_message() {
    return "订阅内容过大（超过 " + std::to_string(MAX_TEXT / (1024 * 1024)) + " MB），无法使用";
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Only to decide whether the text is empty: the reader gets the text as it came, since
// leading indentation and trailing line breaks are part of a YAML document.
bool blank(std::string_view s) {
    if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.remove_prefix(3);
    for (char c : s)
        if (!is_space(c)) return false;
    return true;
}

// A control byte (tab, CR and LF aside) or a byte that is not UTF-8 is no profile a server
// meant to send: refused before the reader sees it.
void check_bytes(std::string_view text) {
    std::size_t at = 0;
    if (utils::is_clean_text(text, &at)) {
        // A second byte-order mark makes the whole text one scalar to a YAML reader.
        if (text.compare(0, 6, "\xEF\xBB\xBF\xEF\xBB\xBF") != 0) return;
        logger::w("sub", "订阅内容以两个字节顺序标记开头");
        throw SubscriptionError(MSG_UNRECOGNISED);
    }
    logger::w("sub", "订阅内容含控制字符或无效的 UTF-8（第 " + std::to_string(at) + " 字节）");
    throw SubscriptionError(MSG_UNRECOGNISED);
}

yaml::Doc read(std::string_view text) {
    if (text.size() > MAX_TEXT) throw yaml::Error(too_large_message());
    check_bytes(text);
    yaml::Limits limits;
    limits.max_bytes = MAX_TEXT;
    return yaml::Doc::parse(text, limits);
}

// A top-level list is the list of nodes.
void wrap_list(yaml::Doc& doc) {
    if (!doc.is_seq(doc.root())) return;
    yaml::NodeId map = doc.add_map();
    doc.set(map, "proxies", doc.root());
    doc.set_root(map);
}

// The non-empty name of a node entry, or "" (absent, null, not a text).
std::string entry_name(const yaml::Doc& doc, yaml::NodeId entry) {
    if (!doc.is_map(entry)) return {};
    yaml::NodeId name = doc.get(entry, "name");
    if (!doc.is_scalar(name) || doc.is_null(name)) return {};
    return std::string(doc.text(name));
}

std::string ascii_upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The body as UTF-8. A UTF-8 body is handed on as it came, bad bytes included, so that the
// byte check refuses it rather than a replacement character changing a node silently.
std::string decode_body(const http::Response& resp, std::string body) {
    std::string charset = resp.charset();
    if (charset.empty() || charset == "utf-8" || charset == "utf8" || charset == "us-ascii" ||
        charset == "ascii")
        return body;
    std::string out;
    switch (platform::to_utf8(charset, body, out)) {
        case platform::Decoded::Done:
            return out;
        case platform::Decoded::UnknownCharset:
            return body;
        case platform::Decoded::Invalid:
            break;
    }
    // Text that is not in the charset it declares is no usable profile.
    logger::w("sub", "订阅内容不是声明的字符集 " + charset);
    throw SubscriptionError(MSG_UNRECOGNISED);
}

// The reader's view of a subscription the profile step accepts: a map (a top-level list is
// the list of nodes) with nodes or providers. Raises what build_profile_from_subscription does.
yaml::Doc load_usable(const std::string& text) {
    if (blank(text)) throw SubscriptionError(MSG_EMPTY);
    yaml::Doc doc = read(text);
    wrap_list(doc);
    if (!doc.is_map(doc.root())) throw SubscriptionError(MSG_UNRECOGNISED);
    const yaml::NodeId root = doc.root();
    if (!doc.truthy(doc.get(root, "proxies")) && !doc.truthy(doc.get(root, "proxy-providers")))
        throw SubscriptionError(MSG_NO_NODES);
    return doc;
}

// Each node of the main group in order: its name and its type (null when the list does not
// give one). The views are into doc.
using NodeFn = std::function<void(std::string_view name, const std::string_view* type)>;
void each_node(const yaml::Doc& doc, const NodeFn& fn);

// The node records of the main group.
Json node_records(const yaml::Doc& doc) {
    Json out = Json::array();
    each_node(doc, [&out](std::string_view name, const std::string_view* type) {
        out.push_back(Json{{"name", std::string(name)},
                           {"type", type ? Json(std::string(*type)) : Json()},
                           {"delay", 0}});
    });
    return out;
}

}  // namespace

bool is_builtin_name(const std::string& name) {
    std::string up = ascii_upper(name);
    for (const std::string& b : BUILTIN_NAMES)
        if (up == b) return true;
    return false;
}

std::string download_subscription_raw(const std::string& url, double timeout, int retries) {
    http::Options options;
    options.headers = {{"User-Agent", "ClashMetaForAndroid/" + config::CLIENT_VERSION}};
    options.connect_timeout = 10.0;
    options.read_timeout = timeout;
    // A big profile on a slow link takes its time; a stalled one ends by the stall rule.
    options.deadline = SUBSCRIPTION_DEADLINE;
    const int attempts = std::max(0, retries) + 1;
    std::exception_ptr last;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        std::string body;
        bool too_large = false;
        // A length announced up front is room made once: no copies of a large text growing.
        options.on_headers = [&](long, const http::Headers& headers) {
            for (const auto& [name, value] : headers)
                if (name == "content-length") {
                    const unsigned long long n = std::strtoull(value.c_str(), nullptr, 10);
                    if (n > 0 && n <= MAX_TEXT) body.reserve(static_cast<std::size_t>(n));
                }
            return true;
        };
        options.on_data = [&](const char* data, std::size_t len) {
            if (body.size() + len > MAX_TEXT) {
                too_large = true;
                return false;
            }
            body.append(data, len);
            return true;
        };
        try {
            http::Response resp = http::get(url, options);
            if (resp.status >= 400) {
                logger::w("sub", "订阅下载失败：HTTP " + std::to_string(resp.status));
                last = std::make_exception_ptr(HttpStatusError(
                    resp.status, "订阅下载失败：服务器返回 HTTP " + std::to_string(resp.status)));
            } else {
                std::string text = decode_body(resp, std::move(body));
                if (blank(text)) throw SubscriptionError(MSG_EMPTY);
                // The same bytes would come again: refused at once, not retried.
                check_bytes(text);
                return text;
            }
        } catch (const http::TransportError& e) {
            // The same answer would come again: no point in retrying.
            if (too_large) throw std::runtime_error(too_large_message());
            logger::w("sub", std::string("订阅下载失败：") + e.what());
            last = std::current_exception();
        }
        if (attempt < attempts)
            std::this_thread::sleep_for(std::chrono::milliseconds(800 * attempt));
    }
    std::rethrow_exception(last);
}

Profile build_profile_from_subscription(const std::string& text, const std::string& secret) {
    yaml::Doc doc = load_usable(text);
    // Merge keys at the top would hide what is patched: spell them out.
    doc.set_root(doc.flatten(doc.root()));
    const yaml::NodeId root = doc.root();

    // The client owns the core's doors: no listener, routing takeover or second controller
    // that a subscription brings is opened.
    std::vector<std::string> removed;
    for (const std::string& key : CLIENT_OWNED_KEYS)
        if (doc.erase(root, key)) removed.push_back(key);

    doc.set(root, "mixed-port", doc.add_raw(std::to_string(config::MIXED_PORT)));
    doc.set(root, "allow-lan", doc.add_raw("false"));
    doc.set(root, "external-controller",
            doc.add_text(config::CONTROLLER_HOST + ":" + std::to_string(config::CONTROLLER_PORT)));
    doc.set(root, "secret", doc.add_text(secret));
    doc.set(root, "ipv6", doc.add_raw("false"));

    if (!doc.has(root, "mode")) doc.set(root, "mode", doc.add_text("rule"));
    if (!doc.has(root, "log-level")) doc.set(root, "log-level", doc.add_text("info"));

    // DNS: the subscription's own section, with the resolvers and fake-IP the program needs.
    yaml::NodeId dns_in = yaml::NONE;
    {
        const yaml::Items items = doc.children(root);
        for (std::size_t i = 0; i + 1 < items.size(); i += 2)
            if (doc.at(items[i]).kind == yaml::Kind::Scalar && doc.text(items[i]) == "dns")
                dns_in = items[i + 1];
    }
    // A copy: an anchored dns section may be referred to elsewhere, which must keep its values.
    yaml::NodeId dns = doc.is_map(dns_in) ? doc.flatten(dns_in, true) : doc.add_map();
    doc.set(dns, "enable", doc.add_raw("true"));
    yaml::NodeId mode = doc.get(dns, "enhanced-mode");
    if (!doc.truthy(mode) || (doc.is_scalar(mode) && doc.text(mode) == "normal")) {
        doc.set(dns, "enhanced-mode", doc.add_text("fake-ip"));
        doc.set(dns, "fake-ip-range", doc.add_text(FAKE_IP_RANGE));
    }
    doc.set(dns, "use-hosts", doc.add_raw("true"));
    doc.set(dns, "ipv6", doc.add_raw("false"));
    doc.set(dns, "default-nameserver", doc.add_texts(config::DEFAULT_BOOTSTRAP_DNS()));
    doc.set(dns, "nameserver", doc.add_texts(config::DEFAULT_DNS()));
    doc.erase(dns, "fallback");
    doc.erase(dns, "fallback-filter");
    doc.set(root, "dns", dns);

    std::string first_group;
    for (yaml::NodeId g : doc.items(doc.get(root, "proxy-groups"))) {
        std::string name = entry_name(doc, g);
        if (!name.empty()) {
            first_group = name;
            break;
        }
    }
    if (!doc.truthy(doc.get(root, "proxy-groups"))) {
        std::vector<std::string> names;
        std::unordered_set<std::string> seen;
        for (yaml::NodeId p : doc.items(doc.get(root, "proxies"))) {
            std::string name = entry_name(doc, p);
            if (!name.empty() && seen.insert(name).second) names.push_back(std::move(name));
        }
        yaml::NodeId select = doc.add_map();
        doc.set(select, "name", doc.add_text("Proxy"));
        doc.set(select, "type", doc.add_text("select"));
        std::vector<std::string> members{AUTO_GROUP};
        members.insert(members.end(), names.begin(), names.end());
        doc.set(select, "proxies", doc.add_texts(members));

        yaml::NodeId auto_group = doc.add_map();
        doc.set(auto_group, "name", doc.add_text(AUTO_GROUP));
        doc.set(auto_group, "type", doc.add_text("url-test"));
        doc.set(auto_group, "proxies", doc.add_texts(names));
        doc.set(auto_group, "url", doc.add_text(config::DELAY_TEST_URL()));
        doc.set(auto_group, "interval", doc.add_raw("300"));

        // Groups with no member at all are refused by the core: a profile of providers only
        // draws its nodes from them.
        if (names.empty()) {
            std::vector<std::string> providers;
            for (const auto& [key, value] : doc.pairs(doc.get(root, "proxy-providers")))
                if (doc.is_scalar(key) && !doc.text(key).empty())
                    providers.emplace_back(doc.text(key));
            if (!providers.empty()) {
                doc.set(select, "use", doc.add_texts(providers));
                doc.set(auto_group, "use", doc.add_texts(providers));
            }
        }

        yaml::NodeId groups = doc.add_seq();
        doc.push(groups, select);
        doc.push(groups, auto_group);
        doc.set(root, "proxy-groups", groups);
        first_group = "Proxy";
    }

    if (!doc.truthy(doc.get(root, "rules"))) {
        yaml::NodeId rules = doc.add_seq();
        doc.push(rules, doc.add_text("MATCH," + (first_group.empty() ? "Proxy" : first_group)));
        doc.set(root, "rules", rules);
    }
    return Profile(std::move(doc), std::move(removed));
}

std::string removed_keys_note(const std::vector<std::string>& keys) {
    std::string out = "订阅中的以下设置由客户端掌管，已忽略：";
    for (std::size_t i = 0; i < keys.size(); ++i) out += (i ? ", " : "") + keys[i];
    return out;
}

std::string emit_profile(const Profile& profile) {
    return profile.doc().to_yaml();
}

void write_profile(const Profile& profile, const std::string& path) {
    std::filesystem::path target(path);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
    // Through a file readable by the user only: the profile holds the controller secret. It is
    // written as it is made: a large profile's text is never held whole beside its document.
    std::string why;
    const bool written = platform::replace_file(
        path,
        [&profile](const platform::Put& put) {
            bool ok = true;
            profile.doc().write_yaml([&](std::string_view piece) { ok = ok && put(piece); });
            return ok;
        },
        &why);
    if (!written) throw std::runtime_error("无法写入配置文件：" + path + "（" + why + "）");
}

Json nodes_from_subscription(const std::string& text) {
    yaml::Doc doc = read(text);
    wrap_list(doc);
    return node_records(doc);
}

std::vector<nodes::Node> node_list(const std::string& text) {
    yaml::Doc doc = read(text);
    wrap_list(doc);
    std::vector<nodes::Node> out;
    each_node(doc, [&out](std::string_view name, const std::string_view* type) {
        out.push_back(nodes::Node{utils::valid_utf8(std::string(name)),
                                  type ? std::string(*type) : std::string(), 0});
    });
    return out;
}

Json usable_nodes(const std::string& text) {
    return node_records(load_usable(text));
}

namespace {
void each_node(const yaml::Doc& doc, const NodeFn& fn) {
    const yaml::NodeId root = doc.root();
    if (!doc.is_map(root)) return;

    // Names and types stay views into the document: 50,000 nodes cost no copies here.
    struct Type {
        bool known = false;
        std::string_view text;
    };
    std::unordered_map<std::string_view, Type> types;
    std::vector<std::string_view> order;
    for (yaml::NodeId p : doc.items(doc.get(root, "proxies"))) {
        if (!doc.is_map(p)) continue;
        const yaml::NodeId name_id = doc.get(p, "name");
        if (!doc.is_scalar(name_id) || doc.is_null(name_id)) continue;
        const std::string_view name = doc.text(name_id);
        if (name.empty()) continue;
        const yaml::NodeId type = doc.get(p, "type");
        const Type t =
            doc.is_scalar(type) && !doc.is_null(type) ? Type{true, doc.text(type)} : Type{};
        auto [it, fresh] = types.emplace(name, t);
        if (fresh)
            order.push_back(name);
        else
            it->second = t;
    }

    std::vector<std::string_view> candidates;
    bool from_group = false;
    for (yaml::NodeId g : doc.items(doc.get(root, "proxy-groups"))) {
        if (!doc.is_map(g)) continue;
        from_group = true;
        for (yaml::NodeId m : doc.items(doc.get(g, "proxies")))
            if (doc.is_scalar(m) && !doc.is_null(m) && !doc.text(m).empty())
                candidates.push_back(doc.text(m));
        break;
    }
    if (!from_group) candidates = std::move(order);

    for (const std::string_view name : candidates) {
        if (is_builtin_name(std::string(name))) continue;
        auto it = types.find(name);
        fn(name, it == types.end() || !it->second.known ? nullptr : &it->second.text);
    }
}
}  // namespace

bool Profile::has(const std::string& key) const {
    return doc_.has(doc_.root(), key);
}

Json Profile::get(const std::string& key) const {
    yaml::NodeId v = doc_.get(doc_.root(), key);
    return v == yaml::NONE ? Json() : doc_.to_json(v);
}

std::vector<std::string> Profile::keys() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : doc_.pairs(doc_.root())) out.emplace_back(doc_.text(k));
    return out;
}

std::vector<std::string> Profile::group_names() const {
    std::vector<std::string> out;
    for (yaml::NodeId g : doc_.items(doc_.get(doc_.root(), "proxy-groups"))) {
        if (!doc_.is_map(g)) continue;
        const yaml::NodeId name = doc_.get(g, "name");
        if (doc_.is_text(name) && !doc_.text(name).empty()) out.emplace_back(doc_.text(name));
    }
    return out;
}

}  // namespace subscription
