#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/device_state.h"

// What a full query left behind, as the trend keeps it: the plotted values
// and what a CSV row of the readings needs besides.
struct TrendSample {
    uint8_t address = 0;
    uint32_t baud = 0;
    float izmproc = 0;   // %
    float izmznach = 0;  // ТЕ
    uint8_t step = 0;
    double tew = 0;
    uint8_t res = 0;
    uint32_t izm_imp = 0;
    uint8_t kol_step = 0;
    uint8_t por_step = 0;

    static TrendSample of(const TDeviceState& dev, uint8_t address, uint32_t baud);
    // The device state the sample came from, as far as a CSV row reads it.
    TDeviceState as_device_state() const;
    // The step as a number on the plot: the step itself, or the position
    // between two steps (tew / R + 1); not a number when R is 0.
    double step_value() const;
};

// One entry of the history: a sample, a failed query (the curves break
// there), or the first sample of a new device (address or speed changed;
// the curves break before it as well).
struct TrendPoint {
    enum class Kind : uint8_t { sample, failure, section };
    int64_t time_ms = 0;  // wall time, ms since the epoch
    Kind kind = Kind::sample;
    TrendSample sample;   // for sample and section

    bool has_values() const { return kind != Kind::failure; }
    bool breaks_curve() const { return kind != Kind::sample; }
};

// The measurement's history: a ring that keeps the newest `capacity` points
// and drops the oldest beyond it. Times are expected in order; a point
// earlier than the last (the clock set back) is kept at the last one's time
// so that searches by time stay valid.
class TrendHistory {
public:
    // A day at one query a second.
    static constexpr std::size_t kDefaultCapacity = 24 * 60 * 60;

    explicit TrendHistory(std::size_t capacity = kDefaultCapacity);

    void add_sample(int64_t time_ms, const TrendSample& sample);
    void add_failure(int64_t time_ms);

    std::size_t size() const { return count_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return count_ == 0; }
    // 0 is the oldest point kept.
    const TrendPoint& at(std::size_t index) const { return ring_[(first_ + index) % capacity_]; }
    const TrendPoint& newest() const { return at(count_ - 1); }
    // The index of the first point at or after `time_ms` (size() if none).
    std::size_t first_at_or_after(int64_t time_ms) const;
    // The sample (or section start) nearest in time to `time_ms` among the
    // indexes [from, to); size() if there is none.
    std::size_t nearest_with_values(int64_t time_ms, std::size_t from, std::size_t to) const;
    // The newest point with values, if any.
    const TrendPoint* last_with_values() const;

private:
    void push(TrendPoint point);

    std::size_t capacity_;
    std::vector<TrendPoint> ring_;  // grows up to the capacity, then wraps
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    uint64_t pushed_ = 0;          // points ever added
    uint64_t last_values_seq_ = 0;  // 1 + the number of the newest point with values; 0 for none
    bool have_device_ = false;
    uint8_t last_address_ = 0;
    uint32_t last_baud_ = 0;
};
