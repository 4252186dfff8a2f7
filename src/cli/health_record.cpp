/*
 * Turns the link's health counters into records, one for a device and one for the whole line. Both
 * start with fields that say what they describe, then add_figures appends the same set of counts
 * and reply times, so the two kinds keep the same keys in the same order.
 */
#include "cli/health_record.h"

#include <string>

namespace {
double ms(int64_t us) { return static_cast<double>(us) / 1000.0; }

// The counts and figures shared by a device and the line.
void add_figures(Record& r, const ExchangeCounts& c, const ReplyTimes& times, int64_t now_us,
                 std::chrono::system_clock::time_point now) {
    r.push_back(integer_field("requests", static_cast<int64_t>(c.requests)));
    r.push_back(integer_field("valid", static_cast<int64_t>(c.valid)));
    // The test keeps a device with no requests at 0 instead of dividing by zero; 20 valid of 21
    // give about 95.24.
    r.push_back(real_field("valid_percent",
                           c.requests ? 100.0 * static_cast<double>(c.valid) / static_cast<double>(c.requests) : 0.0));
    r.push_back(integer_field("no_reply", static_cast<int64_t>(c.no_reply)));
    r.push_back(integer_field("crc", static_cast<int64_t>(c.crc)));
    r.push_back(integer_field("exceptions", static_cast<int64_t>(c.exceptions)));
    r.push_back(integer_field("other", static_cast<int64_t>(c.other_failures())));
    Record codes;
    // The index is the result code itself, and codes that never occurred are left out, so a clean
    // run gives an empty object.
    for (size_t code = 0; code < c.other.size(); ++code)
        if (c.other[code]) codes.push_back(integer_field(std::to_string(code), static_cast<int64_t>(c.other[code])));
    r.push_back(object_field("other_codes", std::move(codes)));
    const ReplyTimeFigures f = times.figures();
    r.push_back(real_field("reply_min_ms", ms(f.min_us)));
    r.push_back(real_field("reply_median_ms", ms(f.median_us)));
    r.push_back(real_field("reply_p95_ms", ms(f.p95_us)));
    r.push_back(real_field("reply_max_ms", ms(f.max_us)));
    // The two clocks have different starting points, so only the age of the reply is carried over:
    // with now_us at 5000000 and the last valid reply at 3000000, the time shown is two seconds
    // before now.
    r.push_back(text_field("last_valid", c.last_valid_us
                                             ? rfc3339(now - std::chrono::microseconds(now_us - *c.last_valid_us))
                                             : std::string()));
}
}  // namespace

Record device_health_record(const DeviceHealth& device, int64_t now_us, std::chrono::system_clock::time_point now) {
    Record r{text_field("stats", "device"), integer_field("address", device.address),
             integer_field("baud", device.baud)};
    add_figures(r, device.counts, device.times, now_us, now);
    return r;
}

Record line_health_record(const LineTotals& line, int64_t now_us, std::chrono::system_clock::time_point now) {
    Record r{text_field("stats", "line")};
    add_figures(r, line.counts, line.times, now_us, now);
    r.push_back(integer_field("unclaimed_bytes", static_cast<int64_t>(line.unclaimed_bytes)));
    return r;
}
