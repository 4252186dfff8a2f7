#pragma once
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "trend/trend_axis_scale.h"
#include "trend/trend_decimation.h"
#include "trend/trend_picture.h"

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

// The plots of the trend: one band per quantity (percent, value, step),
// stacked, each with its own value axis and all on one time axis, which
// only the lowest band labels. Their plot areas line up, so that one time
// stands at one column in every band. Failures and changes of device are
// marked in the lowest band, the cursor is a line through all three.
class TrendBands : public QWidget {
public:
    explicit TrendBands(QWidget* parent = nullptr);

    void set_time_span(int64_t start_ms, int64_t end_ms, bool minutes_only);
    // Draws the curve of `series`, run by run, and scales its band to it.
    void draw(TrendSeries series, const std::vector<PlotRun>& runs);
    void set_marks(const std::vector<double>& failures, const std::vector<double>& sections);
    void set_cursor(std::optional<double> time_ms);

    std::vector<double> failure_marks() const;
    std::vector<double> section_marks() const;
    // The value axis of a band as shown: its range and the distance of its labels.
    AxisScale shown_scale(TrendSeries series) const;
    // The width of the plot area in pixels, one column per pixel.
    int plot_width() const;
    QChartView* view(TrendSeries series) const { return bands_[std::size_t(series)].view; }
    // The time under a point of one band's viewport (ms since the epoch).
    std::optional<double> time_at(const QWidget* viewport, QPoint position) const;
    // The legend of the saved picture: the three curves and the two marks.
    static std::vector<LegendEntry> legend();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Band {
        QChartView* view = nullptr;
        QChart* chart = nullptr;
        QDateTimeAxis* time_axis = nullptr;
        QValueAxis* value_axis = nullptr;
        QValueAxis* mark_axis = nullptr;  // hidden, 0 at the time axis to 1 at the top
        QLineSeries* cursor = nullptr;
        std::vector<QLineSeries*> curves;  // a pool of runs
        std::optional<std::pair<double, double>> scaled_for;
        AxisScale scale;
    };
    Band make_band(std::size_t index);
    void scale_axis(Band& band, const std::vector<PlotRun>& runs);
    static void apply_scale(Band& band, const AxisScale& scale);
    void lay_out();
    int label_width() const;

    std::array<Band, 3> bands_;
    QScatterSeries* failure_series_ = nullptr;
    QScatterSeries* section_series_ = nullptr;
    int left_inset_ = 0;
};
