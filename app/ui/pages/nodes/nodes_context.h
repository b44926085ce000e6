#pragma once
// What the nodes page asks of the window that hosts it (the main window in the client, a fake
// in tests). Every call happens on the user-interface thread except core_test_delays, which the
// page runs on its latency-test task.
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/node_model.h"

class NodesContext {
  public:
    using DoneFn = std::function<void()>;
    using FlagFn = std::function<void(bool)>;
    // The node list, or nothing when none came.
    using NodesFn = std::function<void(std::optional<nodes::List>)>;
    // The running core's node list and the node in use (empty list when the core gave none).
    struct CoreNodes {
        nodes::List nodes;
        QString current;
    };
    using CoreNodesFn = std::function<void(CoreNodes)>;
    // One latency result, handed over from the testing threads.
    using DelaySink = std::function<void(const std::string& name, long long ms)>;

    virtual ~NodesContext() = default;

    // True while the plan is usable or not known yet.
    virtual bool has_plan() = 0;
    // Shows the subscribe prompt for action; true when the action may go on.
    virtual bool ask_subscribe(const QString& action) = 0;
    virtual void goto_store() = 0;
    // Starts a core for node preview (system proxy untouched); on_done(true) once it answers.
    virtual void ensure_core_for_nodes(FlagFn on_done) = 0;
    // Fetches the node list from the running core or the subscription in the background.
    virtual void refresh_nodes_async(NodesFn on_done, DoneFn done) = 0;
    // The node in use: the stored choice, else the main group's current member.
    virtual QString _current_node() = 0;
    // Switches to name; on_done(true) on this thread once the switch took effect or was
    // recorded, false when refused (the host has told the user why). It may come later.
    virtual void select_node(const QString& name, FlagFn on_done) = 0;

    // Whether the host's core runs.
    virtual bool core_running() = 0;
    // Reads the core's node list on a background task; on_done runs on this thread with it.
    virtual void load_core_nodes(CoreNodesFn on_done) = 0;
    // Latency test of the main group's nodes named: each answered node (ms above 0) goes to
    // sink as it arrives, from any thread. Blocking and thread-safe; ends early on cancel.
    virtual void core_test_delays(const std::vector<std::string>& names, const DelaySink& sink,
                                  const std::atomic<bool>& cancel) = 0;
};
