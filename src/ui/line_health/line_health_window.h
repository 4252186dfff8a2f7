#pragma once
#include <QWidget>
#include <functional>
#include <vector>

#include "protocol/line_health.h"

class QGroupBox;
class QLabel;
class QTimer;
class ReplyHistogram;

// "связь": the current device's and the whole line's health counters, and
// a histogram of the device's reply times; refreshed every second while
// shown. It only reads the counters the core keeps.
class LineHealthWindow : public QWidget {
    Q_OBJECT
public:
    // The device the window shows: its address and the speed it is worked at.
    struct Current {
        uint8_t address = 0;
        uint32_t baud = 0;
    };
    // `now_us` reads the clock the counters are kept by.
    LineHealthWindow(QWidget* parent, const LineHealth& health, std::function<Current()> current,
                     std::function<int64_t()> now_us);

    // Reads the counters again.
    void refresh();

    // One value label per figure, in the order of kFigures, for the device and the line.
    std::vector<QLabel*> device_values;
    std::vector<QLabel*> line_values;
    QLabel* Lunclaimed = nullptr;
    QGroupBox* GBdevice = nullptr;
    ReplyHistogram* histogram = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void show_counts(const std::vector<QLabel*>& values, const ExchangeCounts* counts, const ReplyTimes* times) const;

    const LineHealth& health_;
    std::function<Current()> current_;
    std::function<int64_t()> now_us_;
    QTimer* timer_ = nullptr;
};
