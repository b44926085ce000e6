#pragma once
// A page's content inside a vertical scroll area whose bars are always hidden: the content
// resizes with the area and scrolls only by wheel when the window is too small; a fade at the
// edge shows that it does.
#include <QMargins>
#include <QString>

class QScrollArea;
class ScrollHint;
class QVBoxLayout;
class QWidget;

struct ScrolledBody {
    QScrollArea* scroll = nullptr;
    QWidget* body = nullptr;
    QVBoxLayout* layout = nullptr;
    // Fades the edge where more content lies, since the bars stay hidden.
    ScrollHint* hint = nullptr;
};

// Fills page with the scroll area (no margins) and returns the body's column layout. The area
// takes focus (the keyboard scrolls it), so a screen reader reads it as a pane called name.
ScrolledBody make_scrolled_body(QWidget* page, const QMargins& margins, int spacing,
                                const QString& name);
