#include "overview/line_poller.h"

#include <algorithm>

namespace {
constexpr int kBusyRetryMs = 20;  // another operation holds the line: try again soon
}  // namespace

LinePoller::LinePoller(OverviewLine line, QObject* parent)
    : QObject(parent), line_(std::move(line)), turns_(line_.core, line_.observer) {
    rows_ = devices_on_line(line_.adr_scor, line_.core.settings);
    round_timer_.setSingleShot(true);
    connect(&round_timer_, &QTimer::timeout, this, &LinePoller::begin_round);
}

void LinePoller::start(int period_ms) {
    period_ms_ = period_ms;
    running_ = true;
    turns_.forget_port_speed();  // whatever the port was set to, each device's speed is set afresh
    if (!in_turn_) begin_round();
}

void LinePoller::stop() {
    running_ = false;
    round_timer_.stop();
}

void LinePoller::begin_round() {
    if (!running_ || rows_.empty()) return;
    round_clock_.start();
    turn_ = 0;
    next_turn();
}

void LinePoller::next_turn() {
    if (!running_) return;
    if (turn_ >= rows_.size()) {
        ++rounds_done_;
        emit round_finished();
        schedule_next_round();
        return;
    }
    bool port_ok = true;
    in_turn_ = true;
    const bool ran = line_.run_exclusive([&] { port_ok = turns_.poll(rows_[turn_]); });
    in_turn_ = false;
    if (!ran) {
        QTimer::singleShot(kBusyRetryMs, this, &LinePoller::next_turn);
        return;
    }
    emit row_changed(static_cast<int>(turn_));
    if (!port_ok) {
        stop();
        emit port_failed(QString::fromStdString(turns_.failure()));
        return;
    }
    ++turn_;
    // The event loop runs between two devices: the window repaints and takes input.
    QTimer::singleShot(0, this, &LinePoller::next_turn);
}

void LinePoller::schedule_next_round() {
    if (!running_) return;
    const qint64 left = period_ms_ - round_clock_.elapsed();
    round_timer_.start(static_cast<int>(std::max<qint64>(0, left)));
}

