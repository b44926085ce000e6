#include "app/base/task_runner.h"

#include <QMetaObject>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

QThreadPool& pool() {
    static QThreadPool* shared = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(TaskRunner::POOL_THREADS);
        // Idle threads go after a while; a busy client keeps a few.
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *shared;
}

}  // namespace

struct TaskRunner::State {
    // On the context's thread: the workers whose done has not run yet.
    std::vector<QPointer<QThread>> threads;
    int session = 0;
    // Across threads: tasks whose function is still queued or running.
    std::mutex mutex;
    std::condition_variable idle;
    int in_flight = 0;

    void forget(QThread* thread) {
        threads.erase(std::remove_if(threads.begin(), threads.end(),
                                     [thread](const QPointer<QThread>& t) {
                                         return !t || t.data() == thread;
                                     }),
                      threads.end());
    }
};

TaskRunner::TaskRunner(QObject* context, Guard guard)
    : context_(context), guard_(guard), state_(std::make_shared<State>()) {}

TaskRunner::~TaskRunner() {
    wait_all();
}

// The worker's function runs on a pool thread; its result signals are queued to the context.
// Then, on the worker's own (the caller's) thread and after those signals: the caller's done,
// the bookkeeping (running() counts the task until its callbacks have run), and the worker goes.
// The state is shared so that a finish that arrives after the runner is gone finds nothing
// dangling.
void TaskRunner::start(QThread* worker, DoneFn done) {
    std::weak_ptr<State> weak = state_;
    QPointer<QObject> context = context_;
    auto finish = [weak, worker, context, done = std::move(done)] {
        if (context && done) done();
        if (auto s = weak.lock()) s->forget(worker);
        worker->deleteLater();
    };
    state_->threads.push_back(worker);
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        ++state_->in_flight;
    }
    std::shared_ptr<State> state = state_;
    pool().start(QRunnable::create([worker, state, finish = std::move(finish)]() mutable {
        if (auto* w = qobject_cast<Worker*>(worker))
            w->execute();
        else if (auto* s = qobject_cast<SigWorker*>(worker))
            s->execute();
        QMetaObject::invokeMethod(worker, std::move(finish), Qt::QueuedConnection);
        std::lock_guard<std::mutex> lock(state->mutex);
        if (--state->in_flight == 0) state->idle.notify_all();
    }));
}

Worker* TaskRunner::run(const std::string& tag, Worker::Task fn, Callbacks cb) {
    // Unparented: the task may outlive the context (a login window closed right after a
    // sign-in); it holds its own references to what it uses.
    auto* worker = new Worker(std::move(fn), nullptr, tag);
    if (cb.ok) QObject::connect(worker, &Worker::success, context_, std::move(cb.ok));
    if (cb.fail) QObject::connect(worker, &Worker::failed, context_, std::move(cb.fail));
    if (cb.failure) QObject::connect(worker, &Worker::failed_as, context_, std::move(cb.failure));
    if (cb.relogin) {
        if (guard_ == Guard::Session) {
            std::weak_ptr<State> weak = state_;
            const int session = state_->session;
            QObject::connect(worker, &Worker::relogin, context_,
                             [weak, session, relogin = std::move(cb.relogin)] {
                                 auto s = weak.lock();
                                 if (s && s->session == session) relogin();
                             });
        } else {
            QObject::connect(worker, &Worker::relogin, context_, std::move(cb.relogin));
        }
    }
    start(worker, std::move(cb.done));
    return worker;
}

SigWorker* TaskRunner::run_progress(const std::string& tag, SigWorker::Task fn, Callbacks cb) {
    auto* worker = new SigWorker(std::move(fn), nullptr, tag);
    if (cb.progress)
        QObject::connect(worker, &SigWorker::progress, context_, std::move(cb.progress));
    if (cb.ok) QObject::connect(worker, &SigWorker::finished_ok, context_, std::move(cb.ok));
    start(worker, std::move(cb.done));
    return worker;
}

void TaskRunner::new_session() {
    ++state_->session;
}

int TaskRunner::running() const {
    int n = 0;
    for (const auto& t : state_->threads)
        if (t) ++n;
    return n;
}

void TaskRunner::wait_all() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->idle.wait(lock, [this] { return state_->in_flight == 0; });
}
