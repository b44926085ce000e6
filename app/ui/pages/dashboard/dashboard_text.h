#pragma once
// The dashboard's derived texts: running time, node and delay values, usage tiles.
#include <QString>
#include <optional>

#include "app/panel/records.h"

namespace dashboard_text {

// "MM:SS" under one hour, else "HH:MM:SS"; negative counts as 0.
QString fmt_duration(long long seconds);

// "自动选择" for an empty name.
QString node_value(const QString& node);
// "-" when unknown, "超时" at 0 or below, else the displayed latency in ms.
QString delay_value(const std::optional<long long>& delay);

// One statistics tile: its value text and percentage.
struct Tile {
    QString value = QStringLiteral("-");
    int percent = 0;
};

// Tiles and ring from a subscription record (an empty one: placeholders).
struct Usage {
    double ring = 0;  // 0..1
    Tile remaining, used, days;
    QString days_tooltip;
};
Usage usage(const SubscriptionRecord& sub);

}  // namespace dashboard_text
