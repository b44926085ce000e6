#pragma once
// A YAML document read with libfyaml's parser into a compact tree that keeps what a faithful
// rewrite needs: each scalar's style (so "123456" stays a text), anchors, aliases and merge keys
// unexpanded, key order. Writing is block style by rules that keep every scalar's type.
// Hostile input is bounded: depth, size, alias expansion (never copied), merge-key traversal.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/base/json.h"

namespace yaml {

// A text that is not valid YAML, or is beyond the reader's bounds. The message says where.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using NodeId = std::uint32_t;
inline constexpr NodeId NONE = 0xFFFFFFFFu;

enum class Kind : std::uint8_t { Scalar, Sequence, Mapping, Alias };
// Any: a text created here; written plain when that reads back as the same text, else quoted.
// Raw: created here and written plain as given (numbers, booleans).
enum class Style : std::uint8_t { Plain, Single, Double, Literal, Folded, Any, Raw };

// 16 bytes a node: a scalar's text and an alias's anchor name are a span of the document's one
// text store, a collection's items a span of its one item store. A 50,000-node subscription
// reads into some 750,000 nodes; with a string and a vector of its own each, its document took
// 55 MB instead of 21.
struct Node {
    Kind kind = Kind::Scalar;
    Style style = Style::Plain;
    std::uint32_t at = 0;    // offset of the text, or of the first item
    std::uint32_t size = 0;  // bytes of text, or number of items
    NodeId target = NONE;    // alias: the anchored node it refers to
};

// A collection's own items (a mapping's as key, value, key, value...), as stored. Valid until
// the document changes.
class Items {
  public:
    Items(const NodeId* first, std::size_t n) : first_(first), n_(n) {}
    const NodeId* begin() const { return first_; }
    const NodeId* end() const { return first_ + n_; }
    std::size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    NodeId operator[](std::size_t i) const { return first_[i]; }

  private:
    const NodeId* first_;
    std::size_t n_;
};

struct Limits {
    std::size_t max_bytes = 32u * 1024u * 1024u;
    int max_depth = 64;
    // Work allowed when following aliases and merge keys for one read.
    std::size_t max_visits = 100000;
};

class Doc {
  public:
    Doc() = default;
    Doc(Doc&&) noexcept = default;
    Doc& operator=(Doc&&) noexcept = default;
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;

    // The one document of the text (a UTF-8 BOM is skipped); a second document, a control
    // character or a byte that is not UTF-8 is an Error like any other syntax error.
    static Doc parse(std::string_view text, const Limits& limits = {});

    NodeId root() const { return root_; }
    void set_root(NodeId id) { root_ = id; }
    const Node& at(NodeId id) const { return nodes_[id]; }
    // A collection's own items, aliases unresolved; empty for anything else.
    Items children(NodeId id) const;
    std::size_t size() const { return nodes_.size(); }
    const std::string* anchor(NodeId id) const;
    const std::string* tag(NodeId id) const;

    // Reading; every call takes and answers resolved ids (aliases followed).
    NodeId resolve(NodeId id) const;
    bool is_map(NodeId id) const;
    bool is_seq(NodeId id) const;
    bool is_scalar(NodeId id) const;
    bool is_null(NodeId id) const;
    // A scalar a reader takes as a text (no number, boolean or null, by its tag or spelling).
    bool is_text(NodeId id) const;
    // A scalar's text ("" for anything else). Valid until the document changes.
    std::string_view text(NodeId id) const;
    // Value of key in a mapping, merge keys ("<<") applied; NONE when absent or not a mapping.
    NodeId get(NodeId map, std::string_view key) const;
    bool has(NodeId map, std::string_view key) const { return get(map, key) != NONE; }
    // Key/value pairs of a mapping as read, merge keys applied, in order.
    std::vector<std::pair<NodeId, NodeId>> pairs(NodeId map) const;
    // Items of a sequence (resolved); empty for anything else.
    std::vector<NodeId> items(NodeId seq) const;
    // Truth as a program reading the value would judge it: null, false, 0, "" and empty
    // collections are false.
    bool truthy(NodeId id) const;
    // The value as JSON (scalars typed by the core schema). Throws Error past max_nodes.
    Json to_json(NodeId id, std::size_t max_nodes = 1000000) const;

    // Building.
    NodeId add_text(std::string text);  // written so that it reads back as this text
    NodeId add_raw(std::string text);   // written plain, as given
    NodeId add_seq();
    NodeId add_map();
    NodeId add_texts(const std::vector<std::string>& texts);
    void push(NodeId seq, NodeId item);
    // Replaces the value of a key written in the mapping itself, or appends the pair.
    void set(NodeId map, std::string_view key, NodeId value);
    // Removes a key written in the mapping itself (an alias to it included); true when it was
    // there.
    bool erase(NodeId map, std::string_view key);
    // A mapping whose own pairs are those read from map (merge keys applied); map itself when
    // it uses no merge keys, unless always_copy. Values are shared, not copied.
    NodeId flatten(NodeId map, bool always_copy = false);

    // Block-style YAML, UTF-8, keys in order, ending with a newline.
    std::string to_yaml() const;
    // The same text handed to sink in pieces of about 64 KiB, never held whole.
    void write_yaml(const std::function<void(std::string_view)>& sink) const;

  private:
    friend class Builder;
    friend class Emitter;
    NodeId add(Node node);
    // Room for the document of a text of this many bytes (an estimate: pages untouched cost
    // nothing).
    void reserve_for(std::size_t text_bytes);
    NodeId add_scalar(Style style, std::string_view text);
    // The own text of a scalar or the anchor name of an alias; a collection's own items.
    std::string_view str(const Node& n) const { return {texts_.data() + n.at, n.size}; }
    Items kids(const Node& n) const { return {items_.data() + n.at, n.size}; }
    // Appends item to a collection's items, moving them to the end of the store first unless
    // they are there already.
    void append(NodeId collection, NodeId item);
    bool is_merge_key(NodeId key) const;
    void collect_pairs(NodeId map, std::vector<std::pair<NodeId, NodeId>>& out,
                       std::vector<NodeId>& seen, std::size_t& visits, int depth) const;

    std::vector<Node> nodes_;
    std::string texts_;
    std::vector<NodeId> items_;
    NodeId root_ = NONE;
    std::unordered_map<NodeId, std::string> anchors_;
    std::unordered_map<NodeId, std::string> tags_;
    Limits limits_;
};

// The scalar's type by the core schema: "null", "bool", "int", "float" or "str".
const char* plain_type(std::string_view text);
// True when a text written plain could read back as something else or not parse as one
// plain scalar (by YAML 1.1 or 1.2 rules), so it must be quoted.
bool needs_quotes(std::string_view text);

}  // namespace yaml
