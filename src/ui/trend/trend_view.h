#pragma once
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "trend/trend_axis_scale.h"
#include "trend/trend_decimation.h"
#include "trend/trend_history.h"
#include "trend/trend_texts.h"

class QComboBox;
class QImage;
class QLabel;
class QLineEdit;
class QPushButton;
class TrendBands;

// The trend of the measurement: percent, the value in ТЕ and the step
// against wall time, over the last 1, 10 or 60 minutes, each in a band of
// its own. Curves break at failed queries and at a change of device, which
// are marked on the time axis. A cursor (mouse or arrow keys) reads the
// nearest point and its device; "пауза" holds the time axis while the
// history keeps filling; "сохранить" writes the plot as PNG (with the span,
// its date, the devices and a legend) and the shown points as CSV.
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

    // The name a device gave, for the readout and the saved picture.
    void set_device_name(uint8_t address, const QString& name);
    // The user's names for the devices, shown before the name each gave.
    void set_labels(const DeviceLabels* labels) { labels_ = labels; }

    // Writes the plot as PNG at `png_path` and the shown samples as CSV at
    // the same path with ".csv". Returns an empty string, or what failed.
    QString save(const QString& png_path);
    // The picture "сохранить" writes.
    QImage picture();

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
    // A band's value axis as shown.
    AxisScale shown_scale(TrendSeries series) const;
    // The cursor: at the point nearest to `time_ms` among those shown.
    void place_cursor(int64_t time_ms);
    std::optional<int64_t> cursor_time() const { return cursor_ms_; }

    static inline const std::array<int, 3> kSpanMinutes = {1, 10, 60};

    QComboBox* CBspan = nullptr;
    QPushButton* Bpause = nullptr;
    QPushButton* Bsave = nullptr;
    QLineEdit* Ecursor = nullptr;
    QLabel* Lstatus = nullptr;
    TrendBands* plots = nullptr;  // takes the focus for the cursor keys

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    void draw_marks(std::size_t from, std::size_t to);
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
    TrendDeviceNames device_names_;
    const DeviceLabels* labels_ = nullptr;
    std::array<std::vector<PlotRun>, 3> drawn_;
};
