/*
 * Builds a number from a settings text digit by digit, giving up at the first character or size
 * that does not fit.
 */
#include "settings/whole_number.h"

namespace {
constexpr int64_t lowest = -2147483648LL;
constexpr int64_t highest = 4294967295LL;
}  // namespace

std::optional<int64_t> parse_whole_number(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    int64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > highest) return std::nullopt;  // also keeps the sum from overflowing
    }
    const int64_t value = negative ? -magnitude : magnitude;
    // The loop bounds only the magnitude: "-2147483649" passes it and is refused here.
    if (value < lowest) return std::nullopt;
    return value;
}
