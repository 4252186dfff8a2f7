#pragma once
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "trend/trend_decimation.h"
#include "trend/trend_history.h"

class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QValueAxis;

// The trend of the measurement: percent, the value in ТЕ and the step
// against wall time, over the last 1, 10 or 60 minutes. Curves break at
// failed queries and at a change of device, which are marked on the time
// axis. A cursor (mouse or arrow keys) reads the nearest point; "пауза"
// holds the time axis while the history keeps filling; "сохранить" writes
// the plot as PNG and the shown points as CSV.
class TrendView : public QWidget {
    Q_OBJECT
public:
    explicit TrendView(std::size_t capacity = TrendHistory::kDefaultCapacity, QWidget* parent = nullptr);

    void add_sample(const TrendSample& sample);
    void add_failure();
    // The clock of the history, ms since the epoch; tests set their own.
    void set_clock(std::function<int64_t()> clock);
    // Where "сохранить" writes the PNG (the CSV goes beside it); by default
    // a file dialog asks. An empty path saves nothing.
    void set_path_chooser(std::function<QString()> chooser) { choose_path_ = std::move(chooser); }

    // Writes the plot as PNG at `png_path` and the shown samples as CSV at
    // the same path with ".csv". Returns an empty string, or what failed.
    QString save(const QString& png_path);

    const TrendHistory& history() const { return history_; }
    // The shown time span [start, end) in ms since the epoch.
    int64_t shown_start_ms() const;
    int64_t shown_end_ms() const { return shown_end_ms_; }
    // The history indexes of the shown points.
    std::pair<std::size_t, std::size_t> shown_points() const;
    // The curves as drawn, run by run.
    std::vector<PlotRun> drawn_runs(TrendSeries series) const;
    // Times of the failure and section marks drawn on the time axis.
    std::vector<double> failure_marks() const;
    std::vector<double> section_marks() const;
    // The cursor: at the point nearest to `time_ms` among those shown.
    void place_cursor(int64_t time_ms);
    std::optional<int64_t> cursor_time() const { return cursor_ms_; }

    static inline const std::array<int, 3> kSpanMinutes = {1, 10, 60};

    QComboBox* CBspan = nullptr;
    QPushButton* Bpause = nullptr;
    QPushButton* Bsave = nullptr;
    QLineEdit* Ecursor = nullptr;
    QLabel* Lstatus = nullptr;
    QChartView* chart_view = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build_chart();
    void redraw();
    void draw_series(TrendSeries series, std::size_t from, std::size_t to, int columns);
    void draw_marks(std::size_t from, std::size_t to);
    void scale_axis(std::size_t index, const std::vector<PlotRun>& runs);
    void show_cursor();
    void move_cursor(int direction);
    void pause_toggled(bool paused);
    void save_clicked();
    void describe_latest();
    void point_added();
    void follow_newest();

    TrendHistory history_;
    std::function<int64_t()> clock_;
    std::function<QString()> choose_path_;
    int64_t shown_end_ms_ = 0;
    std::optional<int64_t> cursor_ms_;
    bool redraw_due_ = false;

    QChart* chart_ = nullptr;
    QDateTimeAxis* time_axis_ = nullptr;
    std::array<QValueAxis*, 3> value_axes_{};
    std::array<std::optional<std::pair<double, double>>, 3> scaled_for_;  // the values each axis was scaled to
    QValueAxis* mark_axis_ = nullptr;
    std::array<std::vector<QLineSeries*>, 3> curves_;  // a pool of runs per series
    std::array<std::vector<PlotRun>, 3> drawn_;
    QScatterSeries* failure_series_ = nullptr;
    QScatterSeries* section_series_ = nullptr;
    QLineSeries* cursor_series_ = nullptr;
};
