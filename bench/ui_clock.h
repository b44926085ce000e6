#pragma once
// What the UI-thread benchmarks measure with: a heartbeat timer whose late beats are the stalls,
// and event-loop runs bounded in time.
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace bench {

constexpr int BEAT_MS = 2;

// CPU time of the calling thread in ms.
inline qint64 thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The longest gap between beats beyond BEAT_MS since the last reset, and how much of that gap
// the UI thread spent running: on a loaded machine the rest is time it waited for a processor
// (or for a lock), not work of its own.
struct Heartbeat {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 last_cpu = 0;
    qint64 worst = 0;
    qint64 worst_cpu = 0;
    Heartbeat() {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            const qint64 cpu = thread_cpu_ms();
            if (now - last - BEAT_MS > worst) {
                worst = now - last - BEAT_MS;
                worst_cpu = std::min(worst, cpu - last_cpu);
            }
            last = now;
            last_cpu = cpu;
        });
        clock.start();
        last_cpu = thread_cpu_ms();
        timer.start(BEAT_MS);
    }
    void reset() {
        last = clock.elapsed();
        last_cpu = thread_cpu_ms();
        worst = 0;
        worst_cpu = 0;
    }
};

// Runs the event loop until pred holds or bound_ms passes.
inline bool run_until(const std::function<bool()>& pred, int bound_ms) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < bound_ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
}

inline void run_for(int ms) {
    run_until([] { return false; }, ms);
}

}  // namespace bench
