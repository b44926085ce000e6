#include "app/ui/pages/tickets/ticket_text.h"

#include "app/base/utils.h"
#include "app/ui/style/qt_text.h"

namespace ticket_text {

bool is_open(long long status) {
    return status == TicketStatus::OPEN;
}

QPair<QString, QString> ticket_status(long long status) {
    if (is_open(status)) return {u8("待回复"), QStringLiteral("info")};
    return {u8("已关闭"), QStringLiteral("neutral")};
}

QString title_line(const TicketRecord& ticket) {
    const QString id = ticket.id != 0 ? QString::number(ticket.id) : QString();
    return QStringLiteral("#") + id + QStringLiteral("  ") + qs(ticket.subject);
}

QString created_line(const TicketRecord& ticket) {
    return u8("创建时间 ") + qs(utils::fmt_time(ticket.created_at));
}

}  // namespace ticket_text
