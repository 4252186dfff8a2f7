#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "link/exchange_observer.h"
#include "protocol/reply_times.h"

// What the exchanges with one device, or with the whole line, came to.
struct ExchangeCounts {
    // Result codes 0..12; other failures are counted under their code.
    static constexpr size_t kCodes = 13;

    uint64_t requests = 0;
    uint64_t valid = 0;       // replies that passed their check
    uint64_t no_reply = 0;
    uint64_t crc = 0;
    uint64_t exceptions = 0;  // exception replies, whatever their code
    std::array<uint64_t, kCodes> other{};  // every other failed check, by result code
    std::optional<int64_t> last_valid_us;  // when the last valid reply ended, by the link's clock

    uint64_t other_failures() const;
    uint64_t failures() const { return no_reply + crc + exceptions + other_failures(); }
};

// One device as the line knows it: its address at one speed.
struct DeviceHealth {
    uint8_t address = 0;
    uint32_t baud = 0;
    ExchangeCounts counts;
    ReplyTimes times;  // of valid replies
};

// The line's totals: every device's exchanges, and the bytes heard that
// belonged to no reply (passed over by the hunt for a reply's address byte,
// or waiting unread when a request went out).
struct LineTotals {
    ExchangeCounts counts;
    ReplyTimes times;
    uint64_t unclaimed_bytes = 0;
};

// The line's health counters, kept for every exchange whoever makes it: the
// link tells them each request, reception and check before its observer.
// A search's probes are left out: a search expects silence at most of the
// addresses and speeds it tries, and that silence says nothing of the line.
// Counting is a few additions and a store into a fixed ring; a device's
// record is made the first time it is asked, never again after.
class LineHealth : public IExchangeObserver {
public:
    LineHealth();
    ~LineHealth() override;
    LineHealth(const LineHealth&) = delete;
    LineHealth& operator=(const LineHealth&) = delete;

    void request_sent(SerialLink& link, const uint8_t* frame, size_t length) override;
    void reply_received(SerialLink& link, const uint8_t* frame, size_t count, uint8_t link_status,
                        bool abandoned) override;
    void reply_checked(uint8_t result) override;

    // The device at the address and speed, or null when nothing went to it.
    const DeviceHealth* device(uint8_t address, uint32_t baud) const;
    // Every device asked, in the order they were first asked.
    const std::vector<const DeviceHealth*>& devices() const { return seen_; }
    const LineTotals& line() const { return line_; }
    // Everything back to zero; the devices stay known.
    void reset();

private:
    DeviceHealth& slot(uint8_t address, uint32_t baud);
    void judge(ExchangeCounts& counts, uint8_t result, bool exception_reply) const;

    std::vector<std::unique_ptr<DeviceHealth>> slots_;  // by address and speed code, made at first use
    std::vector<const DeviceHealth*> seen_;
    LineTotals line_;

    // The exchange under way.
    bool request_out_ = false;
    uint8_t address_ = 0;
    uint32_t baud_ = 0;
    int64_t request_end_us_ = 0;
    DeviceHealth* awaiting_check_ = nullptr;
    int64_t reply_us_ = 0;
    int64_t reply_end_us_ = 0;
    bool exception_reply_ = false;
    uint8_t exception_code_ = 0;
};
