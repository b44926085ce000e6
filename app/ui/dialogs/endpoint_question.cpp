#include "app/ui/dialogs/endpoint_question.h"

#include "app/base/storage.h"
#include "app/ui/dialogs/message_dialog.h"
#include "app/ui/style/qt_text.h"

namespace endpoint_question {

std::optional<bool> ask(QWidget* parent) {
    const bool cur = storage::get_bool(storage::Key::UseFixApi);
    const QString text = u8("当前线路：") + (cur ? u8("修复接口") : u8("默认接口")) +
                         u8("\n切换到 ") + (cur ? u8("默认接口") : u8("修复接口")) +
                         u8(" 后需要重新获取配置，是否继续？");
    if (!MessageDialog::question(parent, u8("修复接口"), text, u8("切换线路"))) return std::nullopt;
    return !cur;
}

}  // namespace endpoint_question
