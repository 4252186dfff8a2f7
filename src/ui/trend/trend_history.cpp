/*
 * Keeps the trend's points in a ring and answers searches by time over them. Samples and failures
 * all enter through push(), which keeps the times from falling; the binary search, and the search
 * for the nearest values built on it, rely on that order.
 */
#include "trend/trend_history.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

TrendSample TrendSample::of(const TDeviceState& dev, uint8_t address, uint32_t baud) {
    TrendSample s;
    s.address = address;
    s.baud = baud;
    s.izmproc = as_single(dev.izmproc);
    s.izmznach = as_single(dev.izmznach);
    s.step = dev.step;
    s.tew = dev.tew;
    s.res = dev.res;
    s.izm_imp = dev.izm_imp;
    s.kol_step = dev.kol_step;
    s.por_step = dev.por_step;
    return s;
}

namespace {
// Copies the representation of the float unchanged, not its numeric value; memcpy does so without
// breaking the aliasing rules.
uint32_t single_bits(float value) {
    uint32_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
}  // namespace

TDeviceState TrendSample::as_device_state() const {
    TDeviceState dev;
    dev.izmproc = single_bits(izmproc);
    dev.izmznach = single_bits(izmznach);
    dev.step = step;
    dev.tew = tew;
    dev.res = res;
    dev.izm_imp = izm_imp;
    dev.kol_step = kol_step;
    dev.por_step = por_step;
    return dev;
}

double TrendSample::step_value() const {
    // A step of 0 means between steps: tew 150 with res 100 gives 2.5.
    if (step > 0) return step;
    if (res == 0) return std::numeric_limits<double>::quiet_NaN();
    return tew / res + 1;
}

TrendHistory::TrendHistory(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

void TrendHistory::add_sample(int64_t time_ms, const TrendSample& sample) {
    // The very first sample opens no section. Failures leave the remembered device alone, so the
    // same device answering again after one is a plain sample.
    const bool new_device = have_device_ && (sample.address != last_address_ || sample.baud != last_baud_);
    have_device_ = true;
    last_address_ = sample.address;
    last_baud_ = sample.baud;
    push({time_ms, new_device ? TrendPoint::Kind::section : TrendPoint::Kind::sample, sample});
}

void TrendHistory::add_failure(int64_t time_ms) { push({time_ms, TrendPoint::Kind::failure, {}}); }

void TrendHistory::push(TrendPoint point) {
    if (count_ > 0) point.time_ms = std::max(point.time_ms, newest().time_ms);
    std::size_t slot = 0;
    if (ring_.size() < capacity_) {
        slot = ring_.size();
        ring_.push_back(point);
        ++count_;
    } else {
        // The ring is full here, so the slot is that of the oldest point: with capacity 3 and
        // first_ 0, slot 0 is overwritten and first_ becomes 1.
        slot = (first_ + count_) % capacity_;
        ring_[slot] = point;
        if (count_ == capacity_)
            first_ = (first_ + 1) % capacity_;
        else
            ++count_;
    }
    ++pushed_;
    if (point.has_values()) last_values_seq_ = pushed_;
}

const TrendPoint* TrendHistory::last_with_values() const {
    // Points are numbered from 1 as they are pushed. With 10 pushed and 4 kept the oldest is
    // number 7, so values last seen at number 8 are at index 1, and a number below 7 has been
    // dropped.
    const uint64_t oldest_seq = pushed_ - count_ + 1;
    if (last_values_seq_ == 0 || last_values_seq_ < oldest_seq) return nullptr;
    return &at(static_cast<std::size_t>(last_values_seq_ - oldest_seq));
}

std::size_t TrendHistory::first_at_or_after(int64_t time_ms) const {
    // Points below low are earlier than time_ms, those from high on are not.
    std::size_t low = 0, high = count_;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (at(mid).time_ms < time_ms)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

std::size_t TrendHistory::nearest_with_values(int64_t time_ms, std::size_t from, std::size_t to) const {
    to = std::min(to, count_);
    if (from >= to) return count_;
    const std::size_t split = std::clamp(first_at_or_after(time_ms), from, to);
    // Ends at the first point with values from the split on, or at `to`; `before` ends one past
    // the last such point ahead of the split, or at `from`.
    std::size_t after = split;
    while (after < to && !at(after).has_values()) ++after;
    std::size_t before = split;
    while (before > from && !at(before - 1).has_values()) --before;
    const bool have_after = after < to;
    const bool have_before = before > from;
    if (!have_before) return have_after ? after : count_;
    if (!have_after) return before - 1;
    // A tie goes to the earlier point: for 2000 between 1000 and 3000, the one at 1000.
    return time_ms - at(before - 1).time_ms <= at(after).time_ms - time_ms ? before - 1 : after;
}
