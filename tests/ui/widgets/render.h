#pragma once
// Renders a widget the way the user would see it, into an image whose pixels tests can read.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QWidget>
#include <cstdlib>

namespace render {

// The widget painted over an opaque backdrop (so translucent parts blend with a known colour).
inline QImage shot(QWidget* w, const QColor& backdrop = QColor(0x80, 0x10, 0x80)) {
    w->ensurePolished();
    QApplication::processEvents();
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(backdrop);
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Colours equal within a small tolerance per channel (antialiasing, gradients).
inline bool near(QRgb px, const QColor& c, int tol = 6) {
    return std::abs(qRed(px) - c.red()) <= tol && std::abs(qGreen(px) - c.green()) <= tol &&
           std::abs(qBlue(px) - c.blue()) <= tol;
}

}  // namespace render
