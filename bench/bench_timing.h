#pragma once
// What the benchmarks time with: a median of runs, one run's wall time, the
// bytes' time on the wire, and the budget of an exchange as its prescribed
// pauses and time-outs plus its bytes on the wire.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "link/link_settings.h"
#include "link/speed_table.h"

inline constexpr double kBitsPerByte = 10;  // start, 8 data, stop

inline double wire_ms(unsigned bytes, uint32_t baud) { return bytes * kBitsPerByte * 1000.0 / baud; }

inline double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double time_ms(const std::function<void()>& once) {
    const auto start = std::chrono::steady_clock::now();
    once();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A request of 8 bytes answered by reply_bytes at the settings' speed.
inline double exchange_budget_ms(const TLinkSettings& ls, unsigned reply_bytes) {
    return ls.tout_before + ls.tout_after + double(speed_row(ls.scor()).byte_gap) * reply_bytes + ls.RIT +
           wire_ms(8 + reply_bytes, ls.baud);
}

// The probe of a silent address: four single-byte reads run into their total
// time-out, three hunting for the address byte and one more after them.
inline double silent_probe_budget_ms(const TLinkSettings& ls) {
    return ls.tout_before + ls.tout_after + 4.0 * (ls.RTTM + ls.RTTC) + wire_ms(8, ls.baud);
}
