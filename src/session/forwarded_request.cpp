#include "session/forwarded_request.h"

#include <algorithm>

#include "protocol/core.h"
#include "protocol/crc.h"
#include "protocol/result_codes.h"

namespace {
constexpr size_t kAddressAndCrc = 3;
constexpr size_t kExceptionFrame = 5;
constexpr uint8_t kExceptionFlag = 0x80;
// The frame from index 1 plus the two zero bytes the send appends.
constexpr size_t kLongestRequestFrame = kBufferSize - 3;
// The reception reads the reply from index 1 and one byte more than expected.
constexpr size_t kLongestReplyFrame = kBufferSize - 2;

uint16_t word_at(const std::vector<uint8_t>& pdu, size_t i) {
    return static_cast<uint16_t>(pdu[i] << 8 | pdu[i + 1]);
}

bool crc_holds(const uint8_t* frame, size_t n) {
    const uint16_t crc = crc16_modbus(frame, n - 2);
    return frame[n - 2] == (crc & 0xFF) && frame[n - 1] == (crc >> 8);
}

// The function's reply as a frame of known length: its byte count (reads)
// must agree with the length that came.
bool reply_frame_holds(const uint8_t* frame, size_t n, uint8_t address, uint8_t function,
                       std::optional<size_t> expected) {
    if (n < kExceptionFrame || frame[0] != address || !crc_holds(frame, n)) return false;
    if (frame[1] == (function | kExceptionFlag)) return n == kExceptionFrame;
    if (frame[1] != function) return false;
    return !expected || n == *expected;
}
}  // namespace

bool is_write_function(uint8_t function) {
    static constexpr uint8_t writes[] = {5, 6, 15, 16, 22, 23};
    return std::find(std::begin(writes), std::end(writes), function) != std::end(writes);
}

std::optional<size_t> expected_reply_frame(const std::vector<uint8_t>& pdu) {
    if (pdu.empty()) return std::nullopt;
    const size_t n = pdu.size();
    switch (pdu[0]) {
        case 1:
        case 2:
            if (n != 5) return std::nullopt;
            return kAddressAndCrc + 2 + (word_at(pdu, 3) + 7u) / 8;
        case 3:
        case 4:
            if (n != 5) return std::nullopt;
            return kAddressAndCrc + 2 + 2u * word_at(pdu, 3);
        case 5:
        case 6:
            if (n != 5) return std::nullopt;
            return kAddressAndCrc + 5;
        case 15:
        case 16:
            if (n < 6) return std::nullopt;
            return kAddressAndCrc + 5;
        case 22:
            if (n != 7) return std::nullopt;
            return kAddressAndCrc + 7;
        case 23:
            if (n < 10) return std::nullopt;
            return kAddressAndCrc + 2 + 2u * word_at(pdu, 3);
        case 7:  // exception status: one byte
            return kAddressAndCrc + 2;
        case 8:  // diagnostics answer with the request itself
            return kAddressAndCrc + n;
        case 11:  // event counter: status and count
            return kAddressAndCrc + 5;
        default:
            return std::nullopt;
    }
}

bool fits_exchange_buffers(const std::vector<uint8_t>& pdu) {
    const std::optional<size_t> expected = expected_reply_frame(pdu);
    return !pdu.empty() && pdu.size() + kAddressAndCrc <= kLongestRequestFrame &&
           (!expected || *expected <= kLongestReplyFrame);
}

ForwardOutcome forward_request(Core& core, uint8_t address, const std::vector<uint8_t>& pdu) {
    ForwardOutcome outcome;
    if (!fits_exchange_buffers(pdu)) {
        outcome.result = ForwardResult::too_long;
        return outcome;
    }
    const std::optional<size_t> expected = expected_reply_frame(pdu);
    const size_t request_frame = pdu.size() + kAddressAndCrc;
    TExchange& ex = core.ex;
    ex.tx[1] = address;
    std::copy(pdu.begin(), pdu.end(), ex.tx.begin() + 2);
    const uint16_t crc = crc16_modbus(&ex.tx[1], pdu.size() + 1);
    ex.tx[pdu.size() + 2] = static_cast<uint8_t>(crc & 0xFF);
    ex.tx[pdu.size() + 3] = static_cast<uint8_t>(crc >> 8);
    ex.tx_len = static_cast<uint8_t>(request_frame);
    ex.req_address = address;
    ex.req_function = pdu[0];

    // A reply of unknown length is taken as far as the line gives it, up to
    // the buffer's end; the reception ends at the first silence.
    ex.expected_len = static_cast<uint8_t>(expected.value_or(kLongestReplyFrame));
    core.link.send_packet(ex.tx, ex.tx_len);
    core.link.receive_packet(ex.rx, ex.rx_count, ex.expected_len);

    const uint8_t* frame = &ex.rx[1];
    const size_t count = ex.rx_count;
    uint8_t check = rc::ok;
    if (core.link.link_status() == 2 || count == 0) {
        outcome.result = ForwardResult::no_reply;
        check = rc::no_answer;
    } else if (!reply_frame_holds(frame, count, address, pdu[0], expected)) {
        outcome.result = ForwardResult::failed_check;
        check = count >= kExceptionFrame && !crc_holds(frame, count) ? rc::crc_error : rc::wrong_echo;
    } else {
        outcome.result = ForwardResult::reply;
        outcome.pdu.assign(frame + 1, frame + count - 2);
    }
    if (IExchangeObserver* observer = core.link.observer()) observer->reply_checked(check);
    return outcome;
}
