#include "link/network_timing.h"

#include <algorithm>
#include <cmath>

void RoundTripEstimate::add_connect_time(double ms) {
    if (measured() && !from_connect_) return;
    samples_ = 0;
    add_sample(ms);
    from_connect_ = true;
}

// A sample may be below zero: a device that turns round sooner than the
// 3.5 characters a wire allows for. It is kept as it is, so that the spread
// of the samples still shows the path's unsteadiness.
void RoundTripEstimate::add_sample(double ms) {
    if (from_connect_) {
        from_connect_ = false;
        samples_ = 0;
    }
    if (samples_ == 0) {
        smoothed_ = ms;
        deviation_ = std::max(ms, 0.0) / 4;  // four of them: one round trip of slack until the path shows its steadiness
    } else {
        deviation_ = 0.75 * deviation_ + 0.25 * std::fabs(smoothed_ - ms);
        smoothed_ = 0.875 * smoothed_ + 0.125 * ms;
    }
    ++samples_;
}

// A larger silence counts at once; smaller ones let it fade slowly, so that
// one late segment is allowed for over the next many replies.
void RoundTripEstimate::add_later_part(double silence_ms, bool measured) {
    gaps_seen_ = true;
    silence_ms = std::max(silence_ms, 0.0);
    if (silence_ms > reply_silence_) {
        if (measured) reply_silence_ = silence_ms;
    } else {
        reply_silence_ = 0.97 * reply_silence_ + 0.03 * silence_ms;
    }
}

void RoundTripEstimate::add_whole_part() { ++whole_parts_; }

double RoundTripEstimate::byte_gap_ms(double line_gap_ms) const {
    return std::max(line_gap_ms, reply_silence_) + jitter_ms();
}

double line_time_ms(size_t bytes, uint32_t baud, uint8_t bytesize, uint8_t parity, uint8_t stopbits) {
    if (baud == 0) return 0;
    const double bits = 1.0 + bytesize + (parity ? 1 : 0) + stopbits;
    return static_cast<double>(bytes) * bits * 1000.0 / baud;
}
