#include "link/network_timing.h"

#include <algorithm>
#include <cmath>

void RoundTripEstimate::add_connect_time(double ms) {
    if (measured() && !from_connect_) return;
    samples_ = 0;
    add_sample(ms);
    from_connect_ = true;
}

void RoundTripEstimate::add_sample(double ms) {
    ms = std::max(ms, 0.0);
    if (from_connect_) {
        from_connect_ = false;
        samples_ = 0;
    }
    if (samples_ == 0) {
        smoothed_ = ms;
        deviation_ = ms / 4;  // four of them: one round trip of slack until the path shows its steadiness
    } else {
        deviation_ = 0.75 * deviation_ + 0.25 * std::fabs(smoothed_ - ms);
        smoothed_ = 0.875 * smoothed_ + 0.125 * ms;
    }
    ++samples_;
}

// A larger stretch counts at once; smaller ones let it fade slowly, so that
// one late segment is allowed for over the next many replies.
void RoundTripEstimate::add_gap_excess(double ms) {
    ms = std::max(ms, 0.0);
    gap_excess_ = ms > gap_excess_ ? ms : 0.97 * gap_excess_ + 0.03 * ms;
    gaps_seen_ = true;
}

void RoundTripEstimate::add_whole_part() { ++whole_parts_; }

uint32_t RoundTripEstimate::jitter_ms() const {
    return static_cast<uint32_t>(std::ceil(std::max(4 * deviation_, gap_excess_)));
}

// The travel's own unsteadiness only: how the gateway stretches the gaps
// inside a reply does not delay its first byte.
uint32_t RoundTripEstimate::first_read_extra_ms() const {
    return static_cast<uint32_t>(std::ceil(smoothed_ + 4 * deviation_));
}

double line_time_ms(size_t bytes, uint32_t baud, uint8_t bytesize, uint8_t parity, uint8_t stopbits) {
    if (baud == 0) return 0;
    const double bits = 1.0 + bytesize + (parity ? 1 : 0) + stopbits;
    return static_cast<double>(bytes) * bits * 1000.0 / baud;
}
