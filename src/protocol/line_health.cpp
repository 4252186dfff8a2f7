#include "protocol/line_health.h"

#include <numeric>

#include "link/link_settings.h"
#include "link/serial_link.h"
#include "link/speed_table.h"
#include "protocol/result_codes.h"

namespace {
constexpr uint8_t kExceptionFlag = 0x80;
constexpr size_t kSpeedCodes = 7;  // 0 (a speed outside the table) and 1..6
constexpr size_t kAddresses = kHighestDeviceAddress + 1;

size_t slot_index(uint8_t address, uint32_t baud) { return size_t{address} * kSpeedCodes + speed_to_code(baud); }
}  // namespace

uint64_t ExchangeCounts::other_failures() const { return std::accumulate(other.begin(), other.end(), uint64_t{0}); }

LineHealth::LineHealth() : slots_(kAddresses * kSpeedCodes) { seen_.reserve(64); }

LineHealth::~LineHealth() = default;

DeviceHealth& LineHealth::slot(uint8_t address, uint32_t baud) {
    std::unique_ptr<DeviceHealth>& d = slots_[slot_index(address, baud)];
    if (!d) {
        d = std::make_unique<DeviceHealth>();
        d->address = address;
        d->baud = baud;
        seen_.push_back(d.get());
    }
    return *d;
}

const DeviceHealth* LineHealth::device(uint8_t address, uint32_t baud) const {
    if (address >= kAddresses) return nullptr;
    return slots_[slot_index(address, baud)].get();
}

void LineHealth::request_sent(SerialLink& link, const uint8_t* frame, size_t length) {
    // A request's reception has not come yet: whether it is a probe's is
    // known only then.
    awaiting_check_ = nullptr;
    // A broadcast or an address above 247 never goes out: no exchange.
    request_out_ = length > 0 && frame[0] >= kLowestDeviceAddress && frame[0] <= kHighestDeviceAddress;
    if (!request_out_) {
        line_.unclaimed_bytes += link.discarded_before_request();
        return;
    }
    address_ = frame[0];
    baud_ = link.line_record().baud;
    request_end_us_ = link.request_end_us();
}

void LineHealth::reply_received(SerialLink& link, const uint8_t* frame, size_t count, uint8_t link_status,
                                bool abandoned) {
    awaiting_check_ = nullptr;
    if (!request_out_) {
        line_.unclaimed_bytes += link.skipped().size();
        return;
    }
    request_out_ = false;
    // A search's noise is left out with its probes.
    if (link.probe_reception()) return;
    // The link keeps what the request's discard threw away until the next request.
    line_.unclaimed_bytes += link.discarded_before_request() + link.skipped().size();
    DeviceHealth& d = slot(address_, baud_);
    ++d.counts.requests;
    ++line_.counts.requests;
    if (abandoned) {
        ++d.counts.other[rc::aborted];
        ++line_.counts.other[rc::aborted];
        return;
    }
    awaiting_check_ = &d;
    reply_end_us_ = link_status == 2 ? 0 : link.reply_end_us(count);
    reply_us_ = reply_end_us_ - request_end_us_;
    // The check passes an exception reply's code through as its result.
    exception_reply_ = link_status != 2 && count >= 3 && frame[0] == address_ && (frame[1] & kExceptionFlag) != 0;
    exception_code_ = count >= 3 ? frame[2] : 0;
}

void LineHealth::reply_checked(uint8_t result) {
    if (!awaiting_check_) return;  // a probe's check, or a check with no exchange of its own
    DeviceHealth& d = *awaiting_check_;
    awaiting_check_ = nullptr;
    const bool exception = exception_reply_ && result == exception_code_ && result != rc::ok;
    judge(d.counts, result, exception);
    judge(line_.counts, result, exception);
    if (result == rc::ok) {
        d.times.add(reply_us_);
        line_.times.add(reply_us_);
    }
}

void LineHealth::judge(ExchangeCounts& counts, uint8_t result, bool exception_reply) const {
    if (exception_reply)
        ++counts.exceptions;
    else if (result == rc::ok) {
        ++counts.valid;
        counts.last_valid_us = reply_end_us_;
    } else if (result == rc::no_answer)
        ++counts.no_reply;
    else if (result == rc::crc_error)
        ++counts.crc;
    else
        ++counts.other[result < ExchangeCounts::kCodes ? result : rc::wrong_function];
}

void LineHealth::reset() {
    for (const DeviceHealth* seen : seen_) {
        DeviceHealth& d = slot(seen->address, seen->baud);
        d.counts = {};
        d.times.clear();
    }
    line_ = {};
    awaiting_check_ = nullptr;
    request_out_ = false;
}
