#pragma once
// The question of the endpoint switch ("修复接口"): whether to leave the discovery endpoint in
// use for the other one. The login window and the main window both ask it, then run the switch
// (app/session/endpoint_switch.h) and show the outcome their own way.
#include <optional>

class QWidget;

namespace endpoint_question {

// The use_fix_api value to switch to when the user agrees.
std::optional<bool> ask(QWidget* parent);

}  // namespace endpoint_question
