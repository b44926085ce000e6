#pragma once
// The account page's derived texts: the password line, the usage or balance line, the note
// over a cut order list.
#include <QString>
#include <optional>

#include "app/panel/records.h"

namespace mine_text {

// "密码 未保存" without a password; in clear when visible; else 6 to 12 dots, one per character.
QString password_line(const QString& password, bool visible);
// "余额 ¥12.34 · 佣金 ¥0.00" for a user info record with a balance other than 0; none else.
std::optional<QString> balance_line(const UserInfo& info);
// "已用 {used} / {total}", or "已用 {used}" when the allowance is 0; none for an empty record.
std::optional<QString> usage_line(const SubscriptionRecord& sub);
// "仅显示最近 {max} 条（共 {total} 条）".
QString cut_note(int max, int total);

}  // namespace mine_text
