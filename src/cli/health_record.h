#pragma once
#include <chrono>
#include <cstdint>

#include "cli/record.h"
#include "protocol/line_health.h"

// One device's health counters as a record, for the command line's output
// and for publishing:
//   {"stats":"device","address":5,"baud":9600,"requests":21,"valid":20,"valid_percent":95.238,
//    "no_reply":1,"crc":0,"exceptions":0,"other":0,"other_codes":{},"reply_min_ms":12.3,
//    "reply_median_ms":...,"reply_p95_ms":...,"reply_max_ms":...,"last_valid":"2026-12-16T05:12:33.123+03:00"}
// "other_codes" holds the other failures by result code ({"8":2}); the reply
// times are 0 and "last_valid" empty while there is no valid reply.
// `now_us` is the link clock's now and `now` the wall clock's, to tell when
// the last valid reply came.
Record device_health_record(const DeviceHealth& device, int64_t now_us, std::chrono::system_clock::time_point now);
// The line's totals the same way, "stats":"line", with "unclaimed_bytes".
Record line_health_record(const LineTotals& line, int64_t now_us, std::chrono::system_clock::time_point now);
