#include "app/platform/linux/gsettings_lock.h"

#include <gio/gio.h>

namespace platform {
namespace {

std::recursive_mutex g_mutex;

GMainContext* private_context() {
    static GMainContext* const context = g_main_context_new();
    return context;
}

// Reloads and change notices that came in since the last use, run here under the lock.
void run_pending() {
    while (g_main_context_iteration(private_context(), FALSE)) {
    }
}

}  // namespace

GSettingsLock::GSettingsLock() : lock_(g_mutex) {
    g_main_context_push_thread_default(private_context());
    run_pending();
}

GSettingsLock::~GSettingsLock() {
    run_pending();
    g_main_context_pop_thread_default(private_context());
}

}  // namespace platform
