#pragma once
// The password-gated developer log viewer: where the two logs are, and how it opens.
#include <string>

class QWidget;

namespace dev_log {

// client.log in the data folder.
std::string client_log_path();
// The core's output log in its runtime folder.
std::string core_log_path();

// Asks for the access password; when given, shows the log viewer modally. False when the
// password dialog was not accepted, true after the viewer has closed. Both get parent.
bool open_dev_log(QWidget* parent = nullptr);

}  // namespace dev_log
