#pragma once
#include <QString>
#include <cstddef>

#include "trend/trend_history.h"

class QImage;

// The CSV beside a PNG: the same path with ".csv" in place of its suffix.
QString csv_path_beside(const QString& png_path);

// Writes `picture` as PNG at `png_path` and the samples [from, to) of the
// history as CSV beside it, in the columns and conventions of the readings
// CSV (failed queries have no row there either). Existing files are
// replaced. Returns an empty string, or what failed.
QString save_trend(const QImage& picture, const QString& png_path, const TrendHistory& history, std::size_t from,
                   std::size_t to);
