#pragma once
#include <QWidget>
#include <array>

#include "protocol/reply_times.h"

// A small histogram of reply times: bars of equal width from 0 to the
// longest reply kept. Its accessible name says the bars in words, so that a
// screen reader gets what the picture shows.
class ReplyHistogram : public QWidget {
    Q_OBJECT
public:
    static constexpr size_t kBins = 10;

    explicit ReplyHistogram(QWidget* parent = nullptr);
    void show_times(const ReplyTimes& times);
    const std::array<size_t, kBins>& bins() const { return bins_; }
    // Up to where the last bar reaches, us; 0 when there is nothing to show.
    int64_t upper_us() const { return upper_us_; }
    // "0–5 мс: 3; 5–10 мс: 1; ...", or "нет ответов".
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<size_t, kBins> bins_{};
    int64_t upper_us_ = 0;
};
