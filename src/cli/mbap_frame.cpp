/*
 * Cuts Modbus TCP requests out of a client's byte stream and builds the replies and exception PDUs
 * that go back.
 */
#include "cli/mbap_frame.h"

#include <algorithm>

MbapScan take_request(std::vector<uint8_t>& bytes, MbapRequest& request) {
    // The header is judged as soon as its fields are in, so that garbage is
    // dropped at once instead of waiting for a length it never sends.
    if (bytes.size() >= 4 && (bytes[2] != 0 || bytes[3] != 0)) return MbapScan::garbage;
    if (bytes.size() < 6) return MbapScan::incomplete;
    const size_t length = static_cast<size_t>(bytes[4] << 8 | bytes[5]);
    // Two bytes are the unit id and a function code, so callers may read pdu[0] of a request taken
    // here.
    if (length < 2 || length > kLongestMbapLength) return MbapScan::garbage;
    // The length counts from the unit id: a field of 6 means 12 bytes in all and a PDU of 5.
    if (bytes.size() < 6 + length) return MbapScan::incomplete;
    request.transaction = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    request.unit = bytes[6];
    request.pdu.assign(bytes.begin() + kMbapHeader, bytes.begin() + static_cast<std::ptrdiff_t>(6 + length));
    // Bytes of a following request stay at the front for the next call.
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(6 + length));
    return MbapScan::request;
}

std::vector<uint8_t> mbap_reply(uint16_t transaction, uint8_t unit, const std::vector<uint8_t>& pdu) {
    const size_t length = pdu.size() + 1;
    // Bytes 2 and 3 keep their initial zeros, which is the protocol id.
    std::vector<uint8_t> frame(kMbapHeader + pdu.size());
    frame[0] = static_cast<uint8_t>(transaction >> 8);
    frame[1] = static_cast<uint8_t>(transaction & 0xFF);
    frame[4] = static_cast<uint8_t>(length >> 8);
    frame[5] = static_cast<uint8_t>(length & 0xFF);
    frame[6] = unit;
    std::copy(pdu.begin(), pdu.end(), frame.begin() + kMbapHeader);
    return frame;
}

std::vector<uint8_t> exception_pdu(uint8_t function, uint8_t code) {
    // The high bit marks an exception: function 0x03 comes back as 0x83.
    return {static_cast<uint8_t>(function | 0x80), code};
}
