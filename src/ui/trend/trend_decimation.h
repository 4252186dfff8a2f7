#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "trend/trend_history.h"

// The points of one curve as drawn: unbroken runs of (time, value). Within
// a run, the samples that fall on one pixel column become at most two, the
// lowest and the highest in their order of time, so that a curve of a day
// costs as much to draw as one of a minute and no spike is lost. A failure
// or a new section ends a run: nothing is drawn across it.
struct PlotPoint {
    double time_ms;
    double value;
};
using PlotRun = std::vector<PlotPoint>;

enum class TrendSeries { percent, value, step };
double series_value(const TrendSample& sample, TrendSeries series);

// The curve over the points [from, to) of the history, for the time span
// [start_ms, end_ms) drawn `columns` pixels wide.
std::vector<PlotRun> decimate(const TrendHistory& history, std::size_t from, std::size_t to, TrendSeries series,
                              int64_t start_ms, int64_t end_ms, int columns);
