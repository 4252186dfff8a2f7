/*
 * Saves a trend as two files, the picture first and then the readings it covers, and stops at the
 * first step that fails with a text for the user.
 */
#include "trend/trend_export.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "readings_csv.h"

QString csv_path_beside(const QString& png_path) {
    const QFileInfo info(png_path);
    // The 1 is the dot: "a.png" keeps 5 - 3 - 1 = 1 character and becomes "a.csv".
    const QString base = info.suffix().isEmpty() ? png_path : png_path.left(png_path.size() - info.suffix().size() - 1);
    return base + QStringLiteral(".csv");
}

QString save_trend(const QImage& picture, const QString& png_path, const TrendHistory& history, std::size_t from,
                   std::size_t to) {
    if (!picture.save(png_path, "PNG")) return QStringLiteral("рисунок не записан: %1").arg(png_path);
    const QString csv_path = csv_path_beside(png_path);
    // The PNG is already written at this point and stays when the CSV fails.
    if (QFile::exists(csv_path) && !QFile::remove(csv_path))
        return QStringLiteral("файл не заменяется: %1").arg(csv_path);
    ReadingsCsv csv;
    if (const QString error = csv.open(csv_path); !error.isEmpty()) return error;
    for (std::size_t i = from; i < to && i < history.size(); ++i) {
        const TrendPoint& p = history.at(i);
        if (!p.has_values()) continue;
        csv.append(p.sample.as_device_state(), p.sample.address, QDateTime::fromMSecsSinceEpoch(p.time_ms));
    }
    return {};
}
