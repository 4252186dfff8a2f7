/*
 * Assembles Modbus RTU frames field by field: 16-bit fields go in high byte first, and rtu_frame
 * ends each request with the checksum over all bytes before it.
 */
#include "rtu_frames.h"

#include <cstdio>

#include "protocol/crc.h"

namespace {
void push_word(FrameBytes& f, uint16_t v) {
    f.push_back(static_cast<uint8_t>(v >> 8));
    f.push_back(static_cast<uint8_t>(v & 0xFF));
}
}  // namespace

FrameBytes rtu_frame(FrameBytes body) {
    const uint16_t crc = crc16_modbus(body.data(), body.size());
    // Low byte first, the reverse of push_word's order.
    body.push_back(static_cast<uint8_t>(crc & 0xFF));
    body.push_back(static_cast<uint8_t>(crc >> 8));
    return body;
}

FrameBytes read_request(uint8_t address, uint8_t function, uint16_t start, uint16_t count) {
    FrameBytes f = {address, function};
    push_word(f, start);
    push_word(f, count);
    return rtu_frame(f);
}

FrameBytes write_request(uint8_t address, uint16_t start, const std::vector<uint16_t>& values) {
    FrameBytes f = {address, 16};
    push_word(f, start);
    push_word(f, static_cast<uint16_t>(values.size()));
    // The byte count of the register data has one byte to itself: 3 values give 6, and 127 values
    // (254) are the most it can hold.
    f.push_back(static_cast<uint8_t>(2 * values.size()));
    for (const uint16_t v : values) push_word(f, v);
    return rtu_frame(f);
}

std::string hex_text(const FrameBytes& bytes) {
    std::string out;
    char buf[4];
    for (const uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        if (!out.empty()) out += ' ';
        out += buf;
    }
    return out;
}
