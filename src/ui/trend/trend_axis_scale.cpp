#include "trend/trend_axis_scale.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// A fraction of the data's span above and below it.
constexpr double kMarginShare = 0.05;
// A flat curve gets this much (or 5 % of its value) either side, so that it
// lies in the middle of its band instead of on an edge.
constexpr double kFlatMargin = 0.5;
// About this many labels on a band.
constexpr double kLabelsWanted = 5;

double round_interval(double span) {
    const double rough = span / kLabelsWanted;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : std::array{1.0, 2.0, 5.0})
        if (factor * power >= rough) return factor * power;
    return 10 * power;
}
}  // namespace

AxisScale axis_scale_for(double low, double high) {
    if (!std::isfinite(low) || !std::isfinite(high) || low > high) return {};
    const double margin =
        high > low ? (high - low) * kMarginShare : std::max(kFlatMargin, std::abs(high) * kMarginShare);
    AxisScale scale;
    scale.low = low - margin;
    scale.high = high + margin;
    scale.tick_interval = round_interval(scale.high - scale.low);
    scale.decimals = std::max(0, int(-std::floor(std::log10(scale.tick_interval))));
    return scale;
}
