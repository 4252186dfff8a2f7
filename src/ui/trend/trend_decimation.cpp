/*
 * Turns a stretch of the history into the runs of points that a curve is drawn from. One pass
 * keeps a single open column, whose extremes go to the open run as soon as a sample falls in
 * another column or the run ends. Runs end at failures, at new sections and at missing values, and
 * a run without points is not handed on.
 */
#include "trend/trend_decimation.h"

#include <algorithm>
#include <cmath>

double series_value(const TrendSample& sample, TrendSeries series) {
    switch (series) {
        case TrendSeries::percent: return sample.izmproc;
        case TrendSeries::value: return sample.izmznach;
        case TrendSeries::step: return sample.step_value();
    }
    return 0;
}

namespace {
// The samples of one pixel column, reduced to its extremes.
struct Column {
    // -1 while no column is open, which makes a second flush do nothing; samples must therefore
    // not lie before start_ms.
    long index = -1;
    PlotPoint low{}, high{};

    void flush(PlotRun& run) {
        if (index < 0) return;
        if (low.time_ms == high.time_ms && low.value == high.value) {
            run.push_back(low);
        } else if (low.time_ms <= high.time_ms) {
            run.push_back(low);
            run.push_back(high);
        } else {
            run.push_back(high);
            run.push_back(low);
        }
        index = -1;
    }
};
}  // namespace

std::vector<PlotRun> decimate(const TrendHistory& history, std::size_t from, std::size_t to, TrendSeries series,
                              int64_t start_ms, int64_t end_ms, int columns) {
    std::vector<PlotRun> runs;
    const double span = std::max<double>(1, double(end_ms - start_ms));
    // 600000 ms on 600 columns gives 1000 ms each, so a sample 2500 ms after the start falls in
    // column 2. The lower bounds of 1 keep both divisions from dividing by zero.
    const double per_column = span / std::max(1, columns);
    PlotRun run;
    Column column;
    const auto end_run = [&] {
        column.flush(run);
        if (!run.empty()) runs.push_back(std::move(run));
        run.clear();
    };
    to = std::min(to, history.size());
    for (std::size_t i = from; i < to; ++i) {
        const TrendPoint& p = history.at(i);
        // A section goes on from here to open the next run with its own values, a failure has none
        // and is skipped.
        if (p.breaks_curve()) end_run();
        if (!p.has_values()) continue;
        const double v = series_value(p.sample, series);
        if (std::isnan(v)) {  // no value to draw: the curve breaks as well
            end_run();
            continue;
        }
        const PlotPoint point{double(p.time_ms), v};
        const auto index = static_cast<long>(std::floor((double(p.time_ms - start_ms)) / per_column));
        if (index != column.index) {
            column.flush(run);
            column.index = index;
            column.low = column.high = point;
        } else {
            if (v < column.low.value) column.low = point;
            if (v > column.high.value) column.high = point;
        }
    }
    end_run();
    return runs;
}
