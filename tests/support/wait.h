#pragma once
// The one wait of the Qt tests: the event loop runs (queued task results, timers, deferred
// deletes) until a condition holds.
#include <QTest>
#include <functional>

namespace testenv {

// Processes events until pred holds; false when it did not within bound_ms. A bound is how
// long a failure waits, never a speed goal.
inline bool wait_until(const std::function<bool()>& pred, int bound_ms = 30000) {
    return QTest::qWaitFor(pred, bound_ms);
}

}  // namespace testenv
