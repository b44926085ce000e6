#pragma once
// The few signatures that differ between Qt 5.15 and Qt 6, named once.
#include <QMouseEvent>
#include <QPoint>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
class QEnterEvent;
using EnterEvent = QEnterEvent;
#else
class QEvent;
using EnterEvent = QEvent;
#endif

// The pointer's position on the screen.
inline QPoint global_pos(const QMouseEvent* e) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return e->globalPosition().toPoint();
#else
    return e->globalPos();
#endif
}
