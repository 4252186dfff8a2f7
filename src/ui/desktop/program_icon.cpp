/*
 * Renders the built-in SVG anew for each icon size instead of scaling one bitmap.
 */
#include "desktop/program_icon.h"

#include <QPainter>
#include <QSvgRenderer>

QPixmap program_picture(int size) {
    QPixmap picture(size, size);
    // A new QPixmap starts with undefined pixels.
    picture.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/torem/torem.svg"));
    QPainter painter(&picture);
    svg.render(&painter);
    return picture;
}

QIcon program_icon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(program_picture(size));
    return icon;
}
