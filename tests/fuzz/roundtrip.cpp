#include "tests/fuzz/roundtrip.h"

#include <libfyaml.h>

#include <cctype>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/core/subscription.h"

namespace roundtrip {

// The second reader's one request for a scalar's text. Out of line, so that the sanitizer run
// can name it: libfyaml 0.7 leaks the buffer it builds here for some single-quoted texts
// (tests/sanitize/lsan.supp). External, so that its frame carries the full name.
__attribute__((noinline)) std::string second_reader_text(fy_node* n) {
    size_t len = 0;
    const char* s = fy_node_get_scalar(n, &len);
    return s ? std::string(s, len) : std::string();
}

namespace {

// A value beyond the budget, or one the second reader misreads: not judged.
struct TooLarge : std::runtime_error {
    TooLarge() : std::runtime_error("too large") {}
};

// One document loaded by libfyaml's document API, with the parser that owns it (so that its
// diagnostics say why a text was refused).
class Doc {
  public:
    Doc(const std::string& text, std::string* error, bool allow_duplicate_keys = false,
        bool sloppy_flow = false) {
        fy_diag_cfg dcfg;
        fy_diag_cfg_default(&dcfg);
        dcfg.fp = nullptr;
        dcfg.level = FYET_ERROR;
        // Messages of the document builder reach the output function, not the error list.
        dcfg.output_fn = [](fy_diag*, void* user, const char* buf, size_t len) {
            static_cast<std::string*>(user)->append(buf, len);
        };
        dcfg.user = &messages_;
        diag_ = fy_diag_create(&dcfg);
        if (diag_) fy_diag_set_collect_errors(diag_, true);
        fy_parse_cfg cfg{};
        cfg.flags = static_cast<fy_parse_cfg_flags>(
            FYPCF_QUIET | FYPCF_COLLECT_DIAG |
            (allow_duplicate_keys ? FYPCF_ALLOW_DUPLICATE_KEYS : 0) |
            (sloppy_flow ? FYPCF_SLOPPY_FLOW_INDENTATION : 0));
        cfg.diag = diag_;
        parser_ = fy_parser_create(&cfg);
        if (parser_ && fy_parser_set_string(parser_, text.data(), text.size()) == 0)
            doc_ = fy_parse_load_document(parser_);
        if (!doc_ && error) {
            void* it = nullptr;
            fy_diag_error* e = diag_ ? fy_diag_errors_iterate(diag_, &it) : nullptr;
            *error = e && e->msg ? e->msg : messages_.empty() ? "document refused" : messages_;
        }
    }
    ~Doc() {
        if (doc_) fy_parse_document_destroy(parser_, doc_);
        if (parser_) fy_parser_destroy(parser_);
        if (diag_) fy_diag_destroy(diag_);
    }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    explicit operator bool() const { return doc_ != nullptr; }
    fy_document* get() const { return doc_; }

  private:
    std::string messages_;
    fy_diag* diag_ = nullptr;
    fy_parser* parser_ = nullptr;
    fy_document* doc_ = nullptr;
};

std::string tag_of(fy_node* n) {
    size_t len = 0;
    const char* t = fy_node_get_tag(n, &len);
    std::string tag = t ? std::string(t, len) : std::string();
    static const std::string core = "tag:yaml.org,2002:";
    if (tag.compare(0, core.size(), core) == 0) return "!!" + tag.substr(core.size());
    return tag;
}

bool digits(const std::string& s, std::size_t from, const char* set, bool need_one = true) {
    if (need_one && from >= s.size()) return false;
    for (std::size_t i = from; i < s.size(); ++i)
        if (!std::strchr(set, s[i]) || s[i] == '\0') return false;
    return true;
}

// The YAML 1.2 core schema, written from its own definition.
std::string plain_kind(const std::string& s) {
    auto any = [&](std::initializer_list<const char*> l) {
        for (const char* x : l)
            if (s == x) return true;
        return false;
    };
    if (any({"", "~", "null", "Null", "NULL"})) return "null";
    if (any({"true", "True", "TRUE", "false", "False", "FALSE"})) return "bool";
    const char* dec = "0123456789";
    const std::size_t sign = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (digits(s, sign, dec)) return "int";
    if (s.compare(0, 2, "0o") == 0 && digits(s, 2, "01234567")) return "int";
    if (s.compare(0, 2, "0x") == 0 && digits(s, 2, "0123456789abcdefABCDEF")) return "int";
    const std::string t = s.substr(sign);
    if (t == ".inf" || t == ".Inf" || t == ".INF" || any({".nan", ".NaN", ".NAN"})) return "float";
    // [0-9]+ ( "." [0-9]* )? | "." [0-9]+ , then an optional exponent.
    std::size_t i = 0, n = t.size(), before = 0, after = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++before;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++after;
    }
    if (before == 0 && after == 0) return "str";
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '-' || t[i] == '+')) ++i;
        if (!digits(t, i, dec)) return "str";
        i = n;
    }
    return i == n ? "float" : "str";
}

class Canon {
  public:
    explicit Canon(std::size_t budget) : budget_(budget) {}

    // The text the nodes read next were parsed from (their marks point into it).
    void use_source(const std::string& text) { source_ = &text; }

    std::string value(fy_node* n, int depth = 0) {
        n = deref(n);
        if (!n) return "null:";
        if (depth > 200) throw TooLarge();
        std::string out;
        switch (fy_node_get_type(n)) {
            case FYNT_SCALAR:
                out = scalar(n);
                break;
            case FYNT_SEQUENCE: {
                out = "[";
                void* it = nullptr;
                while (fy_node* item = fy_node_sequence_iterate(n, &it))
                    out += value(item, depth + 1) + ",";
                out += "]";
                break;
            }
            case FYNT_MAPPING: {
                out = "{";
                for (const auto& [k, v] : pairs(n, depth)) out += k + ":" + v + ",";
                out += "}";
                break;
            }
        }
        spend(out.size());
        return out;
    }

    // Canonical key -> canonical value, merge keys applied: the mapping's own pairs win, then
    // the merged mappings in order.
    std::map<std::string, std::string> pairs(fy_node* map, int depth = 0) {
        map = deref(map);
        std::map<std::string, std::string> own, merged;
        if (!map || fy_node_get_type(map) != FYNT_MAPPING) return own;
        void* it = nullptr;
        while (fy_node_pair* p = fy_node_mapping_iterate(map, &it)) {
            fy_node* k = fy_node_pair_key(p);
            fy_node* v = deref(fy_node_pair_value(p));
            if (is_merge_key(k) && v) {
                std::vector<fy_node*> sources;
                if (fy_node_get_type(v) == FYNT_MAPPING) {
                    sources.push_back(v);
                } else if (fy_node_get_type(v) == FYNT_SEQUENCE) {
                    void* si = nullptr;
                    while (fy_node* s = fy_node_sequence_iterate(v, &si))
                        sources.push_back(deref(s));
                }
                bool all_maps = true;
                for (fy_node* s : sources)
                    all_maps = all_maps && s && fy_node_get_type(s) == FYNT_MAPPING;
                if (all_maps) {
                    for (fy_node* s : sources)
                        for (auto& kv : pairs(s, depth + 1)) merged.insert(kv);
                    continue;
                }
            }
            if (has_complex_key(deref(k))) throw TooLarge();
            own[value(k, depth + 1)] = value(fy_node_pair_value(p), depth + 1);
        }
        for (auto& kv : merged) own.insert(kv);
        return own;
    }

  private:
    // A single-quoted scalar whose source holds a doubled quote; true too when the source
    // cannot be found.
    bool has_doubled_quote(fy_node* n) const {
        fy_token* t = fy_node_get_scalar_token(n);
        const fy_mark* a = t ? fy_token_start_mark(t) : nullptr;
        const fy_mark* b = t ? fy_token_end_mark(t) : nullptr;
        if (!source_ || !a || !b || a->input_pos > b->input_pos || b->input_pos > source_->size())
            return true;
        return source_->substr(a->input_pos, b->input_pos - a->input_pos).find("''") !=
               std::string::npos;
    }

    static fy_node* deref(fy_node* n) {
        if (n && fy_node_is_alias(n)) return fy_node_resolve_alias(n);
        return n;
    }

    // A mapping used as a key that itself has a collection as a key: libfyaml's document API
    // reads "? ? - x" with an extra null key (PyYAML reads it as written), so such a text is
    // not judged.
    static bool has_complex_key(fy_node* k) {
        if (!k || fy_node_get_type(k) != FYNT_MAPPING) return false;
        void* it = nullptr;
        while (fy_node_pair* p = fy_node_mapping_iterate(k, &it)) {
            fy_node* kk = deref(fy_node_pair_key(p));
            if (kk && fy_node_get_type(kk) != FYNT_SCALAR) return true;
        }
        return false;
    }

    static bool is_merge_key(fy_node* k) {
        if (!k || fy_node_is_alias(k) || fy_node_get_type(k) != FYNT_SCALAR) return false;
        // Tag and style first: the text of a quoted key is not asked for here (see scalar).
        const std::string tag = tag_of(k);
        if (tag != "!!merge" && !(tag.empty() && fy_node_get_style(k) == FYNS_PLAIN)) return false;
        return second_reader_text(k) == "<<";
    }

    std::string scalar(fy_node* n) {
        // libfyaml 0.7 garbles runs of doubled quotes in a single-quoted text and leaks the
        // buffer it builds for them (the client decodes those itself): such a value is not
        // judged, and its text is never asked for.
        if (fy_node_get_style(n) == FYNS_SINGLE_QUOTED && has_doubled_quote(n)) throw TooLarge();
        const std::string text = second_reader_text(n);
        const std::string tag = tag_of(n);
        std::string kind;
        if (tag.empty())
            kind = fy_node_get_style(n) == FYNS_PLAIN ? plain_kind(text) : "str";
        else if (tag == "!" || tag == "!!str")
            kind = "str";
        else if (tag == "!!int" || tag == "!!float" || tag == "!!bool" || tag == "!!null")
            kind = tag.substr(2);
        else
            kind = tag;
        if (kind == "null") return "null:";
        if (kind == "bool")
            return std::string("bool:") + (text[0] == 't' || text[0] == 'T' ? "1" : "0");
        std::string out = kind + ":";
        // Lengths keep "a,b" and the pair "a","b" apart.
        out += std::to_string(text.size()) + ":" + text;
        return out;
    }

    void spend(std::size_t n) {
        if (n > budget_) throw TooLarge();
        budget_ -= n;
    }

    std::size_t budget_;
    const std::string* source_ = nullptr;
};

// Keys the patch sets at the top and inside dns; they are checked for what was meant instead.
const char* const PATCHED_TOP[] = {"mixed-port", "allow-lan", "external-controller",
                                   "secret",     "ipv6",      "dns"};
const char* const PATCHED_DNS[] = {"enable",     "enhanced-mode", "fake-ip-range",
                                   "use-hosts",  "ipv6",          "default-nameserver",
                                   "nameserver", "fallback",      "fallback-filter"};

std::string key(const std::string& text) {
    return "str:" + std::to_string(text.size()) + ":" + text;
}

// Truth as the patch judges it: null, false, zero, "" and empty collections are false.
bool falsy(const std::map<std::string, std::string>& m, const std::string& k) {
    auto it = m.find(key(k));
    if (it == m.end()) return true;
    const std::string& v = it->second;
    if (v == "null:" || v == "[]" || v == "{}" || v == "str:0:" || v == "bool:0") return true;
    for (const char* kind : {"int:", "float:"}) {
        if (v.compare(0, std::strlen(kind), kind) != 0) continue;
        const std::string text = v.substr(v.find(':', std::strlen(kind)) + 1);
        if (text.find_first_of("123456789") != std::string::npos) return false;
        return text.find("inf") == std::string::npos && text.find("Inf") == std::string::npos &&
               text.find("INF") == std::string::npos && text.find("nan") == std::string::npos &&
               text.find("NaN") == std::string::npos && text.find("NAN") == std::string::npos;
    }
    return false;
}

}  // namespace

bool canonical(const std::string& text, std::string& out, std::string* error, std::size_t budget) {
    Doc doc(text, error);
    if (!doc) return false;
    try {
        out = Canon(budget).value(fy_document_root(doc.get()));
    } catch (const TooLarge&) {
        if (error) *error = "too large";
        return false;
    }
    return true;
}

std::string check(const std::string& subscription) {
    const std::string secret = "0123456789abcdef0123456789abcdef";
    std::string written;
    try {
        written = subscription::emit_profile(
            subscription::build_profile_from_subscription(subscription, secret));
    } catch (const std::exception&) {
        // Refused: `usable_nodes` must refuse it as well.
        try {
            subscription::usable_nodes(subscription);
        } catch (const std::exception&) {
            return {};
        }
        return "the profile step refused what usable_nodes accepted";
    }

    std::string error;
    // The client accepts a flow collection closed left of its block's indentation, as the core
    // does; the written profile is block style and read strictly.
    Doc in(subscription, &error, true, true);
    // Both read with duplicate keys allowed: libfyaml's document API compares keys by their
    // text alone (a null key and "" clash there); the client's reader refuses real duplicates.
    // libfyaml counts its nesting limit of 64 in parser states, the client in collections: a
    // text between the two is not judged.
    if (!in && error.find("Max depth") != std::string::npos) return {};
    if (!in) return "the second reader refused an accepted subscription: " + error;
    Doc out(written, &error, true);
    if (!out && error.find("Max depth") != std::string::npos) return {};  // as above
    if (!out) return "the written profile does not read back: " + error + "\n" + written;

    bool groups_made = false;
    try {
        Canon canon(4u << 20);
        canon.use_source(subscription);
        fy_node* in_root = fy_document_root(in.get());
        std::map<std::string, std::string> want;
        if (in_root && !fy_node_is_alias(in_root) && fy_node_get_type(in_root) == FYNT_SEQUENCE)
            want[key("proxies")] = canon.value(in_root);
        else
            want = canon.pairs(in_root);
        canon.use_source(written);
        std::map<std::string, std::string> got = canon.pairs(fy_document_root(out.get()));

        groups_made = falsy(want, "proxy-groups");
        std::map<std::string, std::string> want_rest = want, got_rest = got;
        for (const char* k : PATCHED_TOP) want_rest.erase(key(k)), got_rest.erase(key(k));
        // Never written, whatever the subscription says.
        for (const std::string& k : subscription::CLIENT_OWNED_KEYS) {
            if (got.count(key(k))) return "client-owned key written: " + k + "\n" + written;
            want_rest.erase(key(k));
        }
        // Set only when absent, or only when empty.
        for (const char* k : {"mode", "log-level"})
            if (!want.count(key(k))) got_rest.erase(key(k));
        for (const char* k : {"proxy-groups", "rules"}) {
            if (falsy(want, k)) {
                want_rest.erase(key(k));
                got_rest.erase(key(k));
            }
        }
        if (want_rest != got_rest) {
            std::string diff;
            for (const auto& [k, v] : want_rest) {
                auto it = got_rest.find(k);
                if (it == got_rest.end())
                    diff += "missing " + k + "\n";
                else if (it->second != v)
                    diff += "changed " + k + ": " + v + " -> " + it->second + "\n";
            }
            for (const auto& [k, v] : got_rest)
                if (!want_rest.count(k)) diff += "added " + k + "\n";
            return "values changed:\n" + diff + "--- written:\n" + written;
        }

        // Inside dns: everything the subscription had, outside the patched keys.
        auto dns_pairs = [&](fy_document* d) {
            fy_node* root = fy_document_root(d);
            fy_node* dns = nullptr;
            if (root && !fy_node_is_alias(root) && fy_node_get_type(root) == FYNT_MAPPING)
                dns = fy_node_mapping_lookup_by_string(root, "dns", FY_NT);
            std::map<std::string, std::string> m = canon.pairs(dns);
            for (const char* k : PATCHED_DNS) m.erase(key(k));
            return m;
        };
        if (want.count(key("dns")) && dns_pairs(in.get()) != dns_pairs(out.get()))
            return "dns entries changed\n--- written:\n" + written;

        // What the patch meant.
        if (got[key("mixed-port")] != "int:4:7890") return "mixed-port not 7890";
        if (got[key("external-controller")] != key("127.0.0.1:9097"))
            return "external-controller changed: " + got[key("external-controller")];
        if (got[key("secret")] != key(secret)) return "secret not written as text";
        if (got[key("allow-lan")] != "bool:0" || got[key("ipv6")] != "bool:0")
            return "allow-lan or ipv6 not false";
    } catch (const TooLarge&) {
        return {};
    }

    // Both node lists agree: the profile lists the subscription's nodes, after the automatic
    // group when the patch created the groups.
    Json before, after;
    try {
        before = subscription::usable_nodes(subscription);
    } catch (const std::exception& e) {
        return std::string("usable_nodes refused what the profile step accepted: ") + e.what();
    }
    try {
        after = subscription::usable_nodes(written);
    } catch (const std::exception& e) {
        return std::string("usable_nodes refused the written profile: ") + e.what();
    }
    for (const Json& n : before)
        if (n["name"] == subscription::AUTO_GROUP) return {};  // a node named like the group
    Json expected = before;
    if (groups_made)
        expected.insert(expected.begin(),
                        Json{{"name", subscription::AUTO_GROUP}, {"type", nullptr}, {"delay", 0}});
    if (after != expected)
        return "node lists differ: " + before.dump() + " vs " + after.dump() + "\n--- written:\n" +
               written;
    return {};
}

}  // namespace roundtrip
