// One device's and the line's statistics as the JSON object the command
// line prints and publishing sends, whole.
#include "cli/health_record.h"

#include <gtest/gtest.h>

namespace {

TEST(HealthRecord, ADeviceIsOneJsonObjectWithItsCountsTimesAndLastValidReply) {
    DeviceHealth d;
    d.address = 12;
    d.baud = 19200;
    d.counts.requests = 8;
    d.counts.valid = 5;
    d.counts.no_reply = 1;
    d.counts.crc = 1;
    d.counts.other[8] = 1;
    d.counts.last_valid_us = 7'000'000;
    // Sorted, these are 16000, 17120, 17120, 17500 and 30250 microseconds: the third is the
    // median, and with so few samples the 95th percentile is the largest.
    for (int64_t us : {17'120, 17'500, 16'000, 30'250, 17'120}) d.times.add(us);
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    // The last valid reply came at 7 s on a counter now at 10 s, so its wall-clock time is three
    // seconds before now.
    const std::string last = rfc3339(now - std::chrono::seconds(3));
    EXPECT_EQ(json_line(device_health_record(d, 10'000'000, now)),
              "{\"stats\":\"device\",\"address\":12,\"baud\":19200,\"requests\":8,\"valid\":5,\"valid_percent\":62.500,"
              "\"no_reply\":1,\"crc\":1,\"exceptions\":0,\"other\":1,\"other_codes\":{\"8\":1},\"reply_min_ms\":16.000,"
              "\"reply_median_ms\":17.120,\"reply_p95_ms\":30.250,\"reply_max_ms\":30.250,\"last_valid\":\"" +
                  last + "\"}");
}

// With no requests the percentage has a zero divisor, yet must print as 0.000.
TEST(HealthRecord, TheLineBeforeAnyRequestHasZerosAndNoLastReply) {
    LineTotals line;
    line.unclaimed_bytes = 4;
    EXPECT_EQ(json_line(line_health_record(line, 0, std::chrono::system_clock::now())),
              "{\"stats\":\"line\",\"requests\":0,\"valid\":0,\"valid_percent\":0.000,\"no_reply\":0,\"crc\":0,"
              "\"exceptions\":0,\"other\":0,\"other_codes\":{},\"reply_min_ms\":0.000,\"reply_median_ms\":0.000,"
              "\"reply_p95_ms\":0.000,\"reply_max_ms\":0.000,\"last_valid\":\"\",\"unclaimed_bytes\":4}");
}

}  // namespace
