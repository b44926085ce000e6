#pragma once
// Every use of GSettings in this process, one thread at a time and with GIO's own main-loop work
// done inside: the keyfile backend reloads its file from a file monitor, and dispatched by the
// thread that runs the default main loop, a reload raced our other threads' reads and writes
// (keys undone, the heap damaged). While a lock is held, a private main context is the thread's
// default, so the backend and every GSettings object made under it report there, and that
// context's pending work runs when a lock is taken and let go.
#include <mutex>

namespace platform {

class GSettingsLock {
  public:
    GSettingsLock();
    ~GSettingsLock();
    GSettingsLock(const GSettingsLock&) = delete;
    GSettingsLock& operator=(const GSettingsLock&) = delete;

  private:
    std::unique_lock<std::recursive_mutex> lock_;
};

}  // namespace platform
