#include "app/core/recovery.h"

#include <filesystem>

#include "app/base/config.h"
#include "app/base/logger.h"
#include "app/core/controller.h"
#include "app/core/system_proxy.h"
#include "app/platform/ownership.h"
#include "app/platform/process.h"

namespace recovery {
namespace {

constexpr int STALE_CORE_GRACE_MS = 2000;

// A core whose client still runs (this process, or another data folder's client on the same
// install) is not stale.
int stale_core(const std::string& runtime) {
    platform::CoreRecord record;
    if (!platform::read_core_record(runtime, record)) return -1;
    const int pid = platform::running_core_of_ours(runtime);
    if (pid < 0) {
        platform::remove_core_record(runtime);
        return -1;
    }
    if (platform::parent_pid(pid) == platform::current_pid()) return -1;
    if (record.owner_pid > 0 && record.owner_pid != platform::current_pid() &&
        platform::is_client_process(record.owner_pid))
        return -1;
    return pid;
}

}  // namespace

Outcome clean_up_after_earlier_run(const std::string& runtime_dir) {
    Outcome out;
    try {
        const std::string runtime =
            runtime_dir.empty() ? CoreController::runtime_dir() : runtime_dir;
        const int pid = stale_core(runtime);
        if (pid > 0) {
            platform::end_process(pid, STALE_CORE_GRACE_MS);
            platform::remove_core_record(runtime);
            out.ended_core_pid = pid;
            logger::w("boot", "已结束上次遗留的核心进程 PID=" + std::to_string(pid));
        }
        // Only our own setting, and only when nobody serves its port any more: a core that
        // still listens there keeps the user's network working.
        if (platform::proxy_points_at(config::MIXED_PORT) &&
            platform::running_core_of_ours(runtime) < 0 && !is_port_listening(config::MIXED_PORT)) {
            WindowsProxy::disable();
            out.proxy_switched_off = !WindowsProxy::is_enabled();
            if (out.proxy_switched_off) logger::w("boot", "已清理上次遗留的失效系统代理");
        } else if (WindowsProxy::left_off_by_guardian()) {
            WindowsProxy::disable();
            logger::i("boot", "已恢复上次连接前的系统代理设置");
        }
    } catch (...) {
    }
    return out;
}

}  // namespace recovery
