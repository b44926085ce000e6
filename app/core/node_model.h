#pragma once
// The compact node model: what the windows need from the core's /proxies answer (the main
// group, its current member and its nodes with type and last delay), read in one streaming
// pass over the answer's text. A 50,000-node answer is about 14 MB; no JSON tree of it is ever
// built, so reading it costs one pass and a few MB instead of a tree many times its size.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace nodes {

struct Node {
    std::string name;
    std::string type;     // as the core reports it; empty when the map does not know the member
    long long delay = 0;  // last measured latency in ms; 0 when none or timed out
};

// A node list that is shared, never copied: the session, the nodes page and its model hold the
// same one. Read-only; a new list replaces it whole. Made implicitly from a vector.
class List {
  public:
    List();
    List(std::vector<Node> nodes);  // NOLINT: a vector is a list
    const std::vector<Node>& operator*() const { return *nodes_; }
    const std::vector<Node>* operator->() const { return nodes_.get(); }
    std::size_t size() const { return nodes_->size(); }
    bool empty() const { return nodes_->empty(); }
    // The same list object (not merely equal nodes).
    bool same(const List& other) const { return nodes_ == other.nodes_; }

  private:
    std::shared_ptr<const std::vector<Node>> nodes_;
};

// One entry of the /proxies map, only the fields the rules read.
struct ProxyEntry {
    std::string type;
    std::string now;
    std::vector<std::string> all;  // members of a group
    long long last_delay = 0;      // delay of the last history element
};

struct ProxyMap {
    std::unordered_map<std::string, ProxyEntry> entries;
    // Names of the group entries in the order the controller listed them.
    std::vector<std::string> groups_in_order;
    const ProxyEntry* find(const std::string& name) const;
};

// The `proxies` object of a /proxies answer body; nullopt when the body is not JSON or holds no
// such object.
std::optional<ProxyMap> read_proxy_map(const std::string& body);

// True for the controller's group types (relay, urltest, fallback, selector, loadbalance).
bool is_group_type(const std::string& type);
// Groups whose fixed choice the core's group latency test clears (url-test and fallback).
bool test_clears_choice(const std::string& group_type);

// The first name of group_order that is a group; else the first group the map lists other than
// GLOBAL; empty when none.
std::string choose_main_group(const ProxyMap& map, const std::vector<std::string>& group_order);
// The members of group without the built-in outbounds, with their type and last delay.
std::vector<Node> members_of(const ProxyMap& map, const std::string& group);

// Everything a node list refresh needs, from one /proxies answer.
struct Snapshot {
    bool answered = false;  // the controller answered with a map
    std::string group;      // the main group, empty when none
    std::string group_type;
    std::string now;  // the main group's current member
    std::vector<Node> nodes;
};
// known_group (the controller's cached main group) wins when it is still in the map.
Snapshot snapshot_of(const ProxyMap& map, const std::vector<std::string>& group_order,
                     const std::string& known_group = "");

}  // namespace nodes
