#include "link/network_timing.h"

#include <algorithm>
#include <cmath>

void RoundTripEstimate::Smoothed::add(double ms) {
    if (count == 0) {
        mean = ms;
        deviation = std::max(ms, 0.0) / 4;  // four of them: one round trip of slack until the path shows its steadiness
    } else {
        deviation = 0.75 * deviation + 0.25 * std::fabs(mean - ms);
        mean = 0.875 * mean + 0.125 * ms;
    }
    ++count;
}

void RoundTripEstimate::add_connect_time(double ms) {
    if (replies_.count == 0 && answers_.count == 0 && !opening_answered_) guess_ms_ = ms;
}

void RoundTripEstimate::add_opening_answer(double ms) {
    if (replies_.count > 0 || answers_.count > 0) return;
    guess_ms_ = ms;
    opening_answered_ = true;
}

void RoundTripEstimate::add_gateway_answer(double ms) { answers_.add(ms); }

void RoundTripEstimate::add_reply(double ms) {
    replies_.add(ms);
    if (answers_.count == 0) return;
    const double share = ms - answers_.mean;
    device_share_ = std::min(device_share_.value_or(share), share);
}

// The gateway's own round trip, unless the replies have grown beyond the
// device's share since it last answered (the network has slowed); never more
// than the replies themselves take (a gateway slow to answer a set-up, as
// one that sets its line up before it answers).
double RoundTripEstimate::network_ms() const {
    if (replies_.count == 0) return answers_.count > 0 ? answers_.mean : std::max(guess_ms_, 0.0);
    if (answers_.count == 0) return replies_.mean;
    const double gateway = device_share_ ? std::max(answers_.mean, replies_.mean - *device_share_) : answers_.mean;
    return std::min(gateway, replies_.mean);
}

double RoundTripEstimate::jitter_ms() const {
    if (replies_.count > 0) return 4 * replies_.deviation;
    if (answers_.count > 0) return 4 * answers_.deviation;
    return std::max(guess_ms_, 0.0);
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
