#pragma once
// The line chooser ("登录修复"): the user picks one of the built-in manual lines, or the
// automatic entry, for the panel and subscription addresses.
#include <QString>
#include <QStringList>
#include <utility>

class QWidget;

namespace line_chooser {

// The automatic entry, always the last option.
QString auto_label();
QString title();
QString text();
// The built-in lines in their order, then the automatic entry.
QStringList options();
// The stored line when it is one of the options, else the automatic entry.
QString checked_option();

}  // namespace line_chooser

// Runs the chooser modally. changed is true only when a new choice was stored; label is the
// chosen entry's text, empty when the user cancelled.
std::pair<bool, QString> choose_subscribe_host(QWidget* parent);
