#pragma once
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

class QPixmap;

// One entry of the saved picture's legend: a line, or a mark as the plot
// draws it, in its colour, and what it stands for.
struct LegendEntry {
    enum class Shape { line, square, triangle };
    QColor colour;
    Shape shape;
    QString text;
};

// The picture a saved trend is: the header lines (span, date, device) and
// the legend above the plots, all on white, as wide as the plots.
QImage trend_picture(const QPixmap& plots, const QStringList& header, const std::vector<LegendEntry>& legend);
