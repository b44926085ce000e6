#pragma once
// How a ticket record reads on screen: its status pill, its title line and its time line.
#include <QPair>
#include <QString>

#include "app/panel/records.h"

namespace ticket_text {

// An open status: ("待回复", "info"); anything else: ("已关闭", "neutral"). The second is a
// StatusPill tone.
QPair<QString, QString> ticket_status(long long status);
bool is_open(long long status);
// "#{id}  {subject}"; an id the panel did not give (0) and an absent subject as empty.
QString title_line(const TicketRecord& ticket);
// "创建时间 " and the record's created_at.
QString created_line(const TicketRecord& ticket);

}  // namespace ticket_text
