/*
 * Keeps ten bin counts and their upper bound, and presents them both as painted bars and as a
 * sentence for screen readers. show_times() updates the two together, so picture and text agree.
 */
#include "line_health/reply_histogram.h"

#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QStringList>
#include <algorithm>

namespace {
QString ms(int64_t us) { return QLocale::system().toString(static_cast<double>(us) / 1000.0, 'f', 1); }
}  // namespace

ReplyHistogram::ReplyHistogram(QWidget* parent) : QWidget(parent) {
    setMinimumSize(220, 90);
    setAccessibleDescription(QStringLiteral("распределение времени ответа"));
    // The bins are still zero here, so the name starts as "нет ответов".
    setAccessibleName(text());
}

void ReplyHistogram::show_times(const ReplyTimes& times) {
    // The bars reach a little past the longest reply, so that it lands in the last one.
    upper_us_ = times.size() ? times.figures().max_us + 1 : 0;
    times.histogram(upper_us_, bins_);
    // Comes after the bound and the bins are set, because text() reads both.
    setAccessibleName(text());
    update();
}

QString ReplyHistogram::text() const {
    if (upper_us_ == 0) return QStringLiteral("нет ответов");
    QStringList parts;
    for (size_t i = 0; i < kBins; ++i) {
        if (!bins_[i]) continue;
        // Multiplying before dividing keeps the rounding small and makes neighbouring bars share
        // an edge: with a bound of 1001, bar 3 runs from 300 to 400.
        const int64_t from = upper_us_ * static_cast<int64_t>(i) / static_cast<int64_t>(kBins);
        const int64_t to = upper_us_ * static_cast<int64_t>(i + 1) / static_cast<int64_t>(kBins);
        parts << QStringLiteral("%1–%2 мс: %3").arg(ms(from), ms(to)).arg(bins_[i]);
    }
    return parts.join(QStringLiteral("; "));
}

void ReplyHistogram::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect area = rect().adjusted(2, 2, -2, -2);
    p.fillRect(rect(), palette().color(QPalette::Base));
    const size_t highest = *std::max_element(bins_.begin(), bins_.end());
    // Also keeps the height calculation below from dividing by zero.
    if (highest == 0) return;
    // Whole pixels per bar: an area 216 wide gives 21 each and leaves 6 blank on the right.
    const int width = area.width() / static_cast<int>(kBins);
    for (size_t i = 0; i < kBins; ++i) {
        const int height = static_cast<int>(static_cast<double>(area.height()) * static_cast<double>(bins_[i]) /
                                            static_cast<double>(highest));
        // QRect's bottom() is the last row inside the area, hence the + 1. One pixel less in width
        // leaves a gap between bars.
        const QRect bar(area.left() + static_cast<int>(i) * width, area.bottom() - height + 1, width - 1, height);
        p.fillRect(bar, palette().color(QPalette::Highlight));
    }
}
