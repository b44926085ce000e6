#pragma once
// Built-in constants. Server addresses are settings: compiled-in defaults under the reserved
// .example domain, overridden key by key from a read-only defaults.json beside the executable.
#include <string>
#include <utility>
#include <vector>

#include "app/base/json.h"
#include "app/platform/package_platform.h"

namespace config {

inline const std::string APP_NAME = "Quillvane";
inline const std::string APP_DIR_NAME = "Quillvane";
inline const std::string APP_VERSION = "1.0.0";
inline constexpr int APP_VERSION_CODE = 10000;
inline const std::string CLIENT_VERSION = APP_VERSION;

inline const std::string EMPTY_RESPONSE_ERROR = "接口返回空内容，可能是当前线路不通";
inline const std::vector<std::string> BROKEN_ENDPOINT_HINTS = {"End of input", "Expecting value",
                                                               EMPTY_RESPONSE_ERROR};

inline const std::string PATH_CONFIG = "config.php";
inline const std::string PATH_LOGIN = "passport/auth/login";
inline const std::string PATH_USER_INFO = "user/info";
inline const std::string PATH_REGISTER = "passport/auth/register";
inline const std::string PATH_SUBSCRIBE = "user/getSubscribe";
inline const std::string PATH_PLANS = "user/plan/fetch";
inline const std::string PATH_ORDERS = "user/order/fetch";
inline const std::string PATH_ORDER_SAVE = "user/order/save";
inline const std::string PATH_ORDER_DETAIL = "user/order/detail";
inline const std::string PATH_PAYMENT_METHODS = "user/order/getPaymentMethod";
inline const std::string PATH_ORDER_CHECKOUT = "user/order/checkout";
inline const std::string PATH_ORDER_CANCEL = "user/order/cancel";
inline const std::string PATH_TICKETS = "user/ticket/fetch";
inline const std::string PATH_TICKET_SAVE = "user/ticket/save";
inline const std::string PATH_TICKET_REPLY = "user/ticket/reply";
inline const std::string PATH_TICKET_CLOSE = "user/ticket/close";

#ifdef _WIN32
inline const std::vector<std::string> CORE_EXE_CANDIDATES = {
    "core/mihomo.exe", "core/mihomo-windows-amd64.exe", "core/clash.exe"};
#else
inline const std::vector<std::string> CORE_EXE_CANDIDATES = {
    "core/mihomo", "core/mihomo-linux-amd64", "core/clash"};
#endif
inline constexpr int MIXED_PORT = 7890;
inline const std::string CONTROLLER_HOST = "127.0.0.1";
inline constexpr int CONTROLLER_PORT = 9097;

inline constexpr double DELAY_DISGUISE_RATIO = 0.3;
inline constexpr int DELAY_DISGUISE_MIN_MS = 8;

// Discovery keys of the PC (Windows) update fields and of the Linux ones.
inline const std::vector<std::string> PC_UPDATE_KEYS = {"winVersion", "winVersionCode",
                                                        "winDownloadURL"};
inline const std::vector<std::string> LINUX_UPDATE_KEYS = {"linuxVersion", "linuxVersionCode",
                                                           "linuxDownloadURL"};
// The keys of this build's own fields: a Linux build reads its own first and the PC ones
// otherwise, a Windows build the PC ones alone.
inline const std::vector<std::string>& OWN_UPDATE_KEYS =
    platform::WINDOWS_BUILD ? PC_UPDATE_KEYS : LINUX_UPDATE_KEYS;
// Every key that carries update information for this client.
inline const std::vector<std::string> CLIENT_UPDATE_KEYS =
    platform::WINDOWS_BUILD
        ? PC_UPDATE_KEYS
        : std::vector<std::string>{"linuxVersion", "linuxVersionCode", "linuxDownloadURL",
                                   "winVersion",   "winVersionCode",   "winDownloadURL"};

// Panel time-outs in seconds: connect, read.
inline constexpr std::pair<double, double> HTTP_TIMEOUT = {10.0, 20.0};

// Overridable settings (defaults.json keys are the same names).
const std::string& CONFIG_URL();
const std::vector<std::string>& BACKUP_CONFIG_URLS();
const std::string& FIX_CONFIG_URL();
const std::vector<std::string>& MANUAL_SUBSCRIBE_HOSTS();
const std::string& DELAY_TEST_URL();
const std::vector<std::string>& EMAIL_DOMAINS();
// Mail domain of quick-registration accounts, starting with "@".
const std::string& EMAIL_SUFFIX();
const std::string& WEBSITE_URL();
const std::string& CUSTOMER_SERVICE_URL();
// Scheme and host of the hosted live chat; a discovered site id is served under it.
const std::string& CHAT_SERVICE_BASE_URL();
const std::string& TELEGRAM_URL();
const std::string& ANDROID_DOWNLOAD_URL();
const std::string& DEV_LOG_PASSWORD();
const std::vector<std::string>& DEFAULT_DNS();
const std::vector<std::string>& DEFAULT_BOOTSTRAP_DNS();
// The name of the release key that update packages must be signed with.
const std::string& UPDATE_TRUSTED_PUBLISHER();
// That key's public half: standard Base64 of the 32-byte Ed25519 public key. defaults.json
// (beside the executable, as writable as the executable itself) may name another one; nothing
// in the data folder can.
const std::string& UPDATE_PUBLIC_KEY();

// Replaces the overrides (tests); normally they come from private_dir()/defaults.json at first use.
void set_overrides(const Json& overrides);

}  // namespace config
