/*
 * Paints the picture of a saved trend from top to bottom: the header lines, one row of legend
 * entries, then the grabbed plots. The height is worked out from the font before painting starts,
 * and the positions are logical pixels, which the device pixel ratio turns into real ones.
 */
#include "trend/trend_picture.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace {
constexpr int kPadding = 6;
constexpr int kSwatchWidth = 22;
constexpr int kEntryGap = 18;

void draw_swatch(QPainter& painter, const LegendEntry& entry, QRect box) {
    // The pen draws the line and the outlines, the brush fills the square and the triangle; the
    // caller has to set its own pen again for text.
    painter.setPen(QPen(entry.colour, 2));
    painter.setBrush(entry.colour);
    const QPointF centre = QRectF(box).center();
    switch (entry.shape) {
        case LegendEntry::Shape::line: painter.drawLine(box.left(), box.center().y(), box.right(), box.center().y()); break;
        case LegendEntry::Shape::square: painter.drawRect(QRectF(centre.x() - 4, centre.y() - 4, 8, 8)); break;
        case LegendEntry::Shape::triangle:
            painter.drawPolygon(QPolygonF{{centre.x(), centre.y() - 5}, {centre.x() - 5, centre.y() + 4},
                                          {centre.x() + 5, centre.y() + 4}});
            break;
    }
}
}  // namespace

QImage trend_picture(const QPixmap& plots, const QStringList& header, const std::vector<LegendEntry>& legend) {
    const QFont font = QGuiApplication::font();
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics metrics(font), bold_metrics(bold);
    const int line_height = std::max(metrics.height(), bold_metrics.height());
    // The added 1 is the legend's row: two header lines at a line height of 16 give 6 + 16 * 3 + 6
    // = 60.
    const int top = kPadding + line_height * int(header.size() + 1) + kPadding;
    const qreal ratio = plots.devicePixelRatio();
    const QSize plots_size = (QSizeF(plots.size()) / ratio).toSize();

    // The image has as many real pixels as the plots, so they are not scaled: a pixmap 800 wide at
    // ratio 2 counts as 400 here and gives an image 800 wide again.
    QImage picture(QSize(plots_size.width(), top + plots_size.height()) * ratio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    int y = kPadding;
    for (qsizetype i = 0; i < header.size(); ++i) {
        painter.setFont(i == 0 ? bold : font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(kPadding, y, plots_size.width() - 2 * kPadding, line_height),
                         Qt::AlignLeft | Qt::AlignVCenter, header[i]);
        y += line_height;
    }
    painter.setFont(font);
    int x = kPadding;
    // Entries stand in a single row without wrapping; x moves on by the swatch, the text and the
    // gaps.
    for (const LegendEntry& entry : legend) {
        draw_swatch(painter, entry, QRect(x, y, kSwatchWidth, line_height));
        x += kSwatchWidth + kPadding;
        painter.setPen(Qt::black);
        const int width = metrics.horizontalAdvance(entry.text);
        painter.drawText(QRect(x, y, width, line_height), Qt::AlignLeft | Qt::AlignVCenter, entry.text);
        x += width + kEntryGap;
    }
    painter.drawPixmap(0, top, plots);
    return picture;
}
