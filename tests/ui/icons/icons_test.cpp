#include "app/ui/style/icons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <cmath>

#include "tests/ui/icons/recording_device.h"

namespace {

QImage icon_image(const QString& kind, int size = 32) {
    return icons::make_icon(kind, size)
        .pixmap(size, size)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

bool ink(const QImage& img, int x, int y) {
    return qAlpha(img.pixel(x, y)) > 100;
}
bool blank(const QImage& img, int x, int y) {
    return qAlpha(img.pixel(x, y)) == 0;
}

Drawn record(const QString& kind, const QRectF& rect) {
    RecordingDevice dev;
    {
        QPainter p(&dev);
        icons::draw_icon(p, kind, rect, Qt::black);
    }
    return dev.engine.d;
}

TEST(Icons, ChevronLinesAreCutToWholePixels) {
    // make_icon's inset square at 32 px: 16 - 0.14*28 = 12.08, 16 - 0.26*28 = 8.72, ...
    const Drawn e = record(QStringLiteral("chevron_right"), QRectF(2, 2, 28, 28));
    ASSERT_EQ(e.lines.size(), 2);
    EXPECT_EQ(e.lines[0], QLineF(12, 8, 20, 16));
    EXPECT_EQ(e.lines[1], QLineF(20, 16, 12, 23));
    EXPECT_EQ(e.calls(), 2);
}

TEST(Icons, EveryLineIsWholeAndRoundShapesUseTheSmallerSide) {
    // A non-square rectangle with fractional corners: lines snap, curves do not.
    const QRectF rect(1.3, 2.7, 60.9, 30.1);
    for (const QString& kind : icons::kinds()) {
        const Drawn e = record(kind, rect);
        EXPECT_GT(e.calls(), 0) << kind.toStdString();
        for (const QLineF& l : e.lines) {
            for (qreal v : {l.x1(), l.y1(), l.x2(), l.y2()})
                EXPECT_EQ(v, std::trunc(v)) << kind.toStdString();
        }
    }
    const Drawn globe = record(QStringLiteral("globe"), rect);
    ASSERT_FALSE(globe.ellipses.isEmpty());
    const qreal r = 0.42 * 30.1;  // m = the height here
    const QRectF outer = globe.ellipses.first();
    EXPECT_NEAR(outer.width(), 2 * r, 1e-9);
    EXPECT_NEAR(outer.height(), 2 * r, 1e-9);
    EXPECT_NEAR(outer.center().x(), 1.3 + 60.9 / 2, 1e-9);
    EXPECT_NEAR(outer.center().y(), 2.7 + 30.1 / 2, 1e-9);
    // Placements use width and height separately: the cart's wheels sit at 0.40w and 0.74w.
    const Drawn cart = record(QStringLiteral("cart"), rect);
    ASSERT_EQ(cart.ellipses.size(), 2);
    EXPECT_NEAR(cart.ellipses[0].left(), 1.3 + 0.40 * 60.9, 1e-9);
    EXPECT_NEAR(cart.ellipses[1].left(), 1.3 + 0.74 * 60.9, 1e-9);
    EXPECT_NEAR(cart.ellipses[0].width(), 0.12 * 30.1, 1e-9);
}

TEST(Icons, GearIsSixteenPointsAlternatingRadii) {
    const Drawn e = record(QStringLiteral("gear"), QRectF(0, 0, 100, 100));
    ASSERT_EQ(e.polygons.size(), 1);
    const QPolygonF poly = e.polygons.first();
    ASSERT_EQ(poly.size(), 16);
    EXPECT_NEAR(poly[0].x(), 50 + 44, 1e-9);  // three o'clock, outer radius
    EXPECT_NEAR(poly[4].y(), 50 + 44, 1e-9);  // clockwise on screen: six o'clock at i = 4
    const QLineF inner(QPointF(50, 50), poly[1]);
    EXPECT_NEAR(inner.length(), 0.62 * 44, 1e-9);
    ASSERT_EQ(e.ellipses.size(), 1);
    EXPECT_NEAR(e.ellipses[0].width(), 2 * 0.34 * 0.62 * 44, 1e-9);
}

TEST(Icons, ChevronPixels) {
    const QImage img = icon_image(QStringLiteral("chevron_right"));
    // On the strokes: the mid-points of both segments and the tip.
    EXPECT_TRUE(ink(img, 16, 12));
    EXPECT_TRUE(ink(img, 16, 19));
    EXPECT_TRUE(ink(img, 19, 15));
    // Inside the angle and outside the inset square nothing is painted.
    EXPECT_TRUE(blank(img, 15, 16));
    EXPECT_TRUE(blank(img, 1, 1));
    EXPECT_TRUE(blank(img, 30, 30));
    // The default colour is black.
    EXPECT_EQ(qRed(img.pixel(16, 12)), 0);
}

TEST(Icons, GlobePixels) {
    // r = 0.42 * 28 = 11.76 around (16, 16): the equator spans x 4..27 on row 16.
    const QImage img = icon_image(QStringLiteral("globe"));
    EXPECT_TRUE(ink(img, 27, 16));  // right end of the outer circle
    EXPECT_TRUE(ink(img, 9, 16));   // equator
    EXPECT_TRUE(ink(img, 16, 4));   // top of the circle
    EXPECT_TRUE(blank(img, 4, 4));  // corner of the square outside the circle
    EXPECT_TRUE(blank(img, 0, 16));
}

TEST(Icons, UnknownKindLeavesTheTargetUnchanged) {
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(QColor(10, 200, 30));
    const QImage before = img;
    {
        QPainter p(&img);
        icons::draw_icon(p, QStringLiteral("no_such_icon"), QRectF(0, 0, 40, 40), Qt::red);
        EXPECT_TRUE(p.testRenderHint(QPainter::Antialiasing));
        EXPECT_EQ(p.brush().style(), Qt::NoBrush);
    }
    EXPECT_EQ(img, before);
    const QImage unknown = icon_image(QStringLiteral("nope"));
    ASSERT_EQ(unknown.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_TRUE(blank(unknown, x, y));
}

TEST(Icons, PenIsRoundAndOfTheGivenWidth) {
    QImage img(40, 40, QImage::Format_ARGB32);
    QPainter p(&img);
    icons::draw_icon(p, QStringLiteral("eye"), QRectF(0, 0, 40, 40), QColor(1, 2, 3), 3.5);
    EXPECT_EQ(p.pen().widthF(), 3.5);
    EXPECT_EQ(p.pen().capStyle(), Qt::RoundCap);
    EXPECT_EQ(p.pen().joinStyle(), Qt::RoundJoin);
    EXPECT_EQ(p.pen().color(), QColor(1, 2, 3));
    EXPECT_EQ(p.pen().style(), Qt::SolidLine);
}

TEST(Icons, EveryKindStaysInsideItsSquare) {
    // make_icon insets by 2; an icon that spills over the edge would be cut off.
    for (const QString& kind : icons::kinds()) {
        const QImage img = icon_image(kind, 48);
        int inked = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                if (!blank(img, x, y)) ++inked;
                if (x == 0 || y == 0 || x == 47 || y == 47) {
                    EXPECT_TRUE(blank(img, x, y)) << kind.toStdString() << " " << x << "," << y;
                }
            }
        }
        EXPECT_GT(inked, 30) << kind.toStdString();
    }
}

}  // namespace
