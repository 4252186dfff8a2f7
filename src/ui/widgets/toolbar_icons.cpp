/*
 * Paints the icons as vector strokes at run time, once per size, so that none is a scaled copy of
 * another. Each public function passes drawn_icon() a lambda that draws in grid coordinates, and
 * drawn_icon() collects the resulting pixmaps in one QIcon.
 */
#include "widgets/toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {
const QColor kInk{60, 60, 60};

// One icon drawn at each size on a 16 x 16 grid.
QIcon drawn_icon(const std::function<void(QPainter&)>& draw) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap picture(size, size);
        // A new QPixmap holds undefined pixels, so it is cleared before anything is drawn.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // Pen widths scale as well: at size 24 the factor is 1.5 and a 1.2 pen becomes 1.8 pixels
        // wide.
        painter.scale(size / 16.0, size / 16.0);
        draw(painter);
        // The painter must let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}
}  // namespace

// Three devices hanging on one line.
QIcon overview_icon() {
    return drawn_icon([](QPainter& p) {
        p.setPen(QPen(kInk, 1.2));
        p.drawLine(QPointF(1, 13.5), QPointF(15, 13.5));
        // Boxes 4 wide with gaps of 0.5; their stems stand at the middles, x = 3.5, 8 and 12.5.
        for (double x : {1.5, 6.0, 10.5}) {
            p.drawLine(QPointF(x + 2, 9), QPointF(x + 2, 13.5));
            p.setBrush(QColor(40, 110, 200));
            p.drawRect(QRectF(x, 3, 4, 6));
        }
    });
}

// Two axes and a curve rising over time.
QIcon trend_icon() {
    return drawn_icon([](QPainter& p) {
        p.setPen(QPen(kInk, 1.2));
        p.drawLine(QPointF(2, 1.5), QPointF(2, 14));
        p.drawLine(QPointF(2, 14), QPointF(15, 14));
        QPainterPath curve(QPointF(3, 11));
        curve.lineTo(6, 8);
        curve.lineTo(9, 10);
        curve.lineTo(14, 3);
        p.setPen(QPen(QColor(200, 60, 40), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(curve);
    });
}
