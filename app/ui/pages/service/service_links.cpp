#include "app/ui/pages/service/service_links.h"

#include <QUrl>

#include "app/base/config.h"
#include "app/panel/discovery_fields.h"
#include "app/ui/style/qt_text.h"

namespace service_links {

QString website_url() {
    return qs(config::WEBSITE_URL());
}

QString telegram_url() {
    return qs(config::TELEGRAM_URL());
}

QString service_url() {
    const QString id = qs(discovery_fields::chat_site_id()).trimmed();
    if (id.isEmpty()) return qs(config::CUSTOMER_SERVICE_URL());
    QString base = qs(config::CHAT_SERVICE_BASE_URL());
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    // The id comes from a discovery answer: it stays one query value, whatever it holds.
    return base + QStringLiteral("/chat/embed/?website_id=") +
           QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString download_url() {
    return qs(config::ANDROID_DOWNLOAD_URL());
}

}  // namespace service_links
