#pragma once
// Text from the panel or a subscription is shown as written, never read as markup.
#include <QString>
#include <QTextDocument>

namespace plain_text {

// A tool tip reads anything that looks like markup as markup: such a text is escaped so the
// tip shows it as written; other text stays as it is.
inline QString tooltip(const QString& text) {
    return Qt::mightBeRichText(text) ? QStringLiteral("<p style=\"white-space:pre-wrap\">") +
                                           text.toHtmlEscaped() + QStringLiteral("</p>")
                                     : text;
}

}  // namespace plain_text
