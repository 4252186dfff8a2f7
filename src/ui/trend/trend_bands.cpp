/*
 * Draws the trend as three charts stacked one above another, one for each series, with a common
 * time span. The time span, curves, marks and cursor arrive through separate calls and may change
 * independently. New curves rescale their own band's value axis, and when that changes the width
 * of the widest label, all the bands are laid out again so that their plot areas stay aligned.
 * Failure and section marks stand on the lowest band, while the cursor crosses all three.
 */
#include "trend/trend_bands.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {
struct BandLook {
    QColor colour;
    QString axis_title;
    QString legend_text;
};
// Indexed by the numeric value of TrendSeries as well as by band position, so the order here must
// follow that enumeration.
const std::array<BandLook, 3> kBands = {{
    {QColor(0x1f, 0x5f, 0xbf), QStringLiteral("%"), QStringLiteral("измерение, % (izmproc)")},
    {QColor(0x2a, 0x8a, 0x2a), QStringLiteral("ТЕ"), QStringLiteral("значение, ТЕ (izmznach)")},
    {QColor(0xb0, 0x60, 0x00), QStringLiteral("ступень"), QStringLiteral("ступень")},
}};
const QColor kFailureColour(0xd0, 0x20, 0x20);
const QColor kSectionColour(0x60, 0x20, 0xa0);
constexpr std::size_t kLowest = 2;

// Pixels around each plot area: room for the labels and titles of the axes.
constexpr int kGapBelow = 4;  // below a band whose time axis has no labels
constexpr int kAxisPadding = 14;

// The times come back as the same doubles that were put in, which lets set_marks compare them with
// a new list by plain equality.
std::vector<double> mark_times(const QScatterSeries* series) {
    std::vector<double> times;
    for (const QPointF& p : series->points()) times.push_back(p.x());
    return times;
}

// Uses the same fixed number of decimals as the format apply_scale gives the axis, so the widths
// measured in label_width belong to the texts the axis writes.
QString label_text(double value, int decimals) { return QString::number(value, 'f', decimals); }
}  // namespace

// The bands come first because the mark series attach to axes that make_band has already put into
// the lowest chart.
TrendBands::TrendBands(QWidget* parent) : QWidget(parent) {
    for (std::size_t i = 0; i < bands_.size(); ++i) bands_[i] = make_band(i);
    Band& lowest = bands_[kLowest];
    // addSeries must come before attachAxis, which accepts only a series and an axis of the same
    // chart. The chart then owns the series, and the members keep plain pointers to it.
    const auto marks = [&lowest](QColor colour, QScatterSeries::MarkerShape shape) {
        auto* s = new QScatterSeries;
        s->setColor(colour);
        s->setBorderColor(colour);
        s->setMarkerShape(shape);
        s->setMarkerSize(9);
        lowest.chart->addSeries(s);
        s->attachAxis(lowest.time_axis);
        s->attachAxis(lowest.mark_axis);
        return s;
    };
    failure_series_ = marks(kFailureColour, QScatterSeries::MarkerShapeRectangle);
    section_series_ = marks(kSectionColour, QScatterSeries::MarkerShapeTriangle);
    setMinimumSize(320, 240);
}

// Builds a chart with three axes and an empty cursor line. The chart owns its axes and series, the
// view owns the chart, and this widget owns the view, so nothing in a Band needs deleting by hand.
TrendBands::Band TrendBands::make_band(std::size_t index) {
    Band band;
    band.chart = new QChart;
    band.chart->legend()->hide();
    band.chart->setMargins(QMargins(0, 0, 0, 0));
    band.chart->setBackgroundRoundness(0);
    band.chart->setBackgroundBrush(Qt::white);
    band.chart->setAnimationOptions(QChart::NoAnimation);

    band.time_axis = new QDateTimeAxis;
    band.time_axis->setTitleText(QStringLiteral("время"));
    // One time axis for all: only the lowest band writes its labels.
    const bool labelled = index == kLowest;
    band.time_axis->setLabelsVisible(labelled);
    band.time_axis->setTitleVisible(labelled);
    band.chart->addAxis(band.time_axis, Qt::AlignBottom);

    const BandLook& look = kBands[index];
    band.value_axis = new QValueAxis;
    band.value_axis->setTitleText(look.axis_title);
    band.value_axis->setTitleBrush(look.colour);
    band.value_axis->setLabelsColor(look.colour);
    band.value_axis->setLinePenColor(look.colour);
    // Dynamic ticks anchored at 0 put the labels on multiples of the interval instead of at the
    // ends of the range: on 6 to 94 with interval 20 they stand at 20, 40, 60 and 80.
    band.value_axis->setTickType(QValueAxis::TicksDynamic);
    band.value_axis->setTickAnchor(0);
    band.chart->addAxis(band.value_axis, Qt::AlignLeft);

    // A hidden axis fixed at 0 to 1 gives marks and cursor a height that does not move when the
    // value axis is rescaled.
    band.mark_axis = new QValueAxis;
    band.mark_axis->setRange(0, 1);
    band.mark_axis->setVisible(false);
    band.chart->addAxis(band.mark_axis, Qt::AlignRight);
    band.cursor = new QLineSeries;
    band.cursor->setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    band.chart->addSeries(band.cursor);
    band.cursor->attachAxis(band.time_axis);
    band.cursor->attachAxis(band.mark_axis);

    band.view = new QChartView(band.chart, this);
    band.view->setObjectName(QStringLiteral("TrendBand%1").arg(index));
    band.view->setFrameShape(QFrame::NoFrame);
    band.view->setBackgroundBrush(Qt::white);
    band.view->setRenderHint(QPainter::Antialiasing, false);
    band.view->setFocusPolicy(Qt::NoFocus);
    band.view->setAccessibleName(look.legend_text);
    // A low above the high selects the default scale, so a band without data shows 0 to 1 with
    // labels 0.25 apart.
    apply_scale(band, axis_scale_for(INFINITY, -INFINITY));
    return band;
}

// --- Drawing -----------------------------------------------------------------

void TrendBands::set_time_span(int64_t start_ms, int64_t end_ms, bool minutes_only) {
    const QString format = minutes_only ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss");
    for (Band& band : bands_) {
        band.time_axis->setFormat(format);
        band.time_axis->setRange(QDateTime::fromMSecsSinceEpoch(start_ms), QDateTime::fromMSecsSinceEpoch(end_ms));
    }
}

// Each run gets a curve of its own, so no line bridges the gap between two runs. Curves are kept
// and reused: after three runs, a call with one refills the first curve and leaves the other two
// empty and hidden.
void TrendBands::draw(TrendSeries series, const std::vector<PlotRun>& runs) {
    Band& band = bands_[std::size_t(series)];
    while (band.curves.size() < runs.size()) {
        auto* curve = new QLineSeries;
        curve->setPen(QPen(kBands[std::size_t(series)].colour, 1.5));
        curve->setMarkerSize(4);
        band.chart->addSeries(curve);
        curve->attachAxis(band.time_axis);
        curve->attachAxis(band.value_axis);
        band.curves.push_back(curve);
    }
    for (std::size_t r = 0; r < band.curves.size(); ++r) {
        QLineSeries* curve = band.curves[r];
        if (r >= runs.size()) {
            if (curve->count() > 0) curve->clear();
            curve->setVisible(false);
            continue;
        }
        QList<QPointF> points;
        points.reserve(qsizetype(runs[r].size()));
        for (const PlotPoint& p : runs[r]) points.append(QPointF(p.time_ms, p.value));
        curve->replace(points);
        curve->setPointsVisible(points.size() == 1);  // a lone point between gaps still shows
        curve->setVisible(true);
    }
    scale_axis(band, runs);
}

// With no points the range stays at infinity and minus infinity, which still compares equal to
// itself on the next call. Values from 10 to 90 get a margin of 4 and an axis of 6 to 94.
void TrendBands::scale_axis(Band& band, const std::vector<PlotRun>& runs) {
    double low = INFINITY, high = -INFINITY;
    for (const PlotRun& run : runs)
        for (const PlotPoint& p : run) {
            low = std::min(low, p.value);
            high = std::max(high, p.value);
        }
    // Scaled again only when the values' range changes: a new range lays the
    // band out again.
    const std::pair<double, double> range{low, high};
    if (band.scaled_for == range) return;
    band.scaled_for = range;
    apply_scale(band, axis_scale_for(low, high));
    // left_inset_ is the label width the last layout used. A different width moves the left edge
    // of every plot area, not just this band's.
    if (label_width() != left_inset_) lay_out();
}

// The scale is kept beside the axis because label_width and shown_scale need its decimals, which
// the axis holds only inside a format string: 2 decimals become "%.2f".
void TrendBands::apply_scale(Band& band, const AxisScale& scale) {
    band.scale = scale;
    band.value_axis->setRange(scale.low, scale.high);
    band.value_axis->setTickInterval(scale.tick_interval);
    band.value_axis->setLabelFormat(QStringLiteral("%.%1f").arg(scale.decimals));
}

void TrendBands::set_marks(const std::vector<double>& failures, const std::vector<double>& sections) {
    const auto at_axis = [](const std::vector<double>& times) {
        QList<QPointF> points;
        // On the 0 to 1 mark axis, 0.04 puts the symbol just above the bottom edge of the plot.
        for (double t : times) points.append(QPointF(t, 0.04));
        return points;
    };
    // Marks change seldom; replacing a series repaints it.
    if (mark_times(failure_series_) != failures) failure_series_->replace(at_axis(failures));
    if (mark_times(section_series_) != sections) section_series_->replace(at_axis(sections));
}

// Two points at the same time, at heights 0 and 1, make a vertical line through the whole plot
// area. No time removes the line, and a line already empty is left alone.
void TrendBands::set_cursor(std::optional<double> time_ms) {
    for (Band& band : bands_) {
        if (time_ms)
            band.cursor->replace(QList<QPointF>{{*time_ms, 0}, {*time_ms, 1}});
        else if (band.cursor->count() > 0)
            band.cursor->clear();
    }
}

std::vector<double> TrendBands::failure_marks() const { return mark_times(failure_series_); }
std::vector<double> TrendBands::section_marks() const { return mark_times(section_series_); }

// Range and interval are read from the axis itself, so the result is what the chart shows; the
// decimals come from the stored scale.
AxisScale TrendBands::shown_scale(TrendSeries series) const {
    const QValueAxis* axis = bands_[std::size_t(series)].value_axis;
    AxisScale scale = bands_[std::size_t(series)].scale;
    scale.low = axis->min();
    scale.high = axis->max();
    scale.tick_interval = axis->tickInterval();
    return scale;
}

// The lowest band can speak for all, since lay_out gives each plot area the same left and right
// edges. The result is at least 1, so it can be used as a divisor.
int TrendBands::plot_width() const { return std::max(1, int(bands_[kLowest].chart->plotArea().width())); }

// The position is in the viewport's own coordinates. The cursor series serves for the mapping
// because every band has it from the start, attached to the time axis, even when no curve exists.
// A widget that is not a band's viewport gives no time, and the result is not limited to the shown
// span.
std::optional<double> TrendBands::time_at(const QWidget* viewport, QPoint position) const {
    for (const Band& band : bands_)
        if (band.view->viewport() == viewport)
            return band.chart->mapToValue(band.view->mapToScene(position), band.cursor).x();
    return std::nullopt;
}

// Takes colours and texts from the constants the charts use; the square and the triangle must
// match the marker shapes set in the constructor.
std::vector<LegendEntry> TrendBands::legend() {
    std::vector<LegendEntry> entries;
    for (const BandLook& look : kBands) entries.push_back({look.colour, LegendEntry::Shape::line, look.legend_text});
    entries.push_back({kFailureColour, LegendEntry::Shape::square, QStringLiteral("запрос не удался")});
    entries.push_back({kSectionColour, LegendEntry::Shape::triangle, QStringLiteral("другой прибор")});
    return entries;
}

// --- Layout ------------------------------------------------------------------

void TrendBands::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    lay_out();
}

// The widest label any value axis writes now.
int TrendBands::label_width() const {
    int width = 0;
    for (const Band& band : bands_) {
        const QFontMetrics metrics(band.value_axis->labelsFont());
        const double interval = band.scale.tick_interval;
        // Only the outermost labels are measured, as the longest numbers stand at the ends. For 6
        // to 94 with interval 20 these are 20 and 80.
        for (double v : {std::ceil(band.scale.low / interval) * interval, std::floor(band.scale.high / interval) * interval})
            width = std::max(width, metrics.horizontalAdvance(label_text(v, band.scale.decimals)));
    }
    return width;
}

// The bands share the height equally; the lowest has the time axis's labels
// below it besides. Every plot area starts at the same x, past the widest
// labels, so that the bands' times line up.
void TrendBands::lay_out() {
    left_inset_ = label_width();
    const QFontMetrics time_metrics(bands_[kLowest].time_axis->labelsFont());
    const QFontMetrics title_metrics(bands_[kLowest].time_axis->titleFont());
    // A value's label stands centred on its height, the highest one half
    // above the plot area.
    const int top = QFontMetrics(bands_[0].value_axis->labelsFont()).height() / 2 + kGapBelow;
    // The value axis's title runs vertically, so it takes a font height of width.
    const int left = left_inset_ + title_metrics.height() + kAxisPadding;
    // The time label at the right end is centred on its tick, so half of it reaches past the plot
    // area.
    const int right = time_metrics.horizontalAdvance(QStringLiteral("00:00:00")) / 2 + kGapBelow;
    const int below_time_axis = time_metrics.height() + title_metrics.height() + kAxisPadding;
    // With height 480, top 12 and 46 below the time axis, 390 pixels remain, 130 for each plot.
    // The bands are then 146, 146 and 188 high.
    const int plot_height = std::max(1, (height() - 3 * top - 2 * kGapBelow - below_time_axis) / 3);
    int y = 0;
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        const int below = i == kLowest ? below_time_axis : kGapBelow;
        // The lowest band takes all the height that is left, including the pixels lost in the
        // division by 3.
        const int band_height = i == kLowest ? height() - y : top + plot_height + below;
        bands_[i].view->setGeometry(0, y, width(), band_height);
        bands_[i].chart->setPlotArea(QRectF(left, top, std::max(1, width() - left - right),
                                            std::max(1, band_height - top - below)));
        y += band_height;
    }
}
