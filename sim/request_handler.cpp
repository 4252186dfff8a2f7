/*
 * Answers one Modbus RTU request against the register and bit images of a device. serve_request
 * picks the handler by function code, and each handler returns a complete frame with its CRC:
 * either the normal answer or an exception reply. The register maps decide which addresses exist,
 * so a key missing from a map is an illegal address. serve_request does not check the CRC itself;
 * that has to be done before, with crc_good.
 */
#include "request_handler.h"

#include <array>

#include "protocol/crc.h"
#include "protocol/register_map.h"

namespace {

constexpr unsigned kCoilCount = 8;
constexpr unsigned kInputCount = 4;
constexpr unsigned kMaxBitRead = 2000;      // Modbus limits
constexpr unsigned kMaxRegisterRead = 125;
constexpr unsigned kMaxRegisterWrite = 123;

struct ValueRange {
    uint16_t address;
    uint16_t min;
    uint16_t max;
};

// The interface registers refuse values that would leave the device unreachable.
constexpr std::array<ValueRange, 4> kInterfaceRanges = {{
    {reg::address, 1, 247},
    {reg::speed, 1, 6},
    {reg::parity, 0, 2},
    {reg::stopbit, 1, 2},
}};

// Modbus sends the high byte first: 08 03 gives 0x0803. The caller makes sure that i + 1 is inside
// the frame.
uint16_t word_at(const Bytes& f, size_t i) { return static_cast<uint16_t>(f[i] << 8 | f[i + 1]); }

void push_word(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v & 0xFF));
}

Bytes read_bits(uint8_t bits, unsigned available, const Bytes& frame) {
    const unsigned start = word_at(frame, 2);
    const unsigned quantity = word_at(frame, 4);
    if (quantity < 1 || quantity > kMaxBitRead) return exception_reply(frame[0], frame[1], exception_code::illegal_value);
    if (start + quantity > available) return exception_reply(frame[0], frame[1], exception_code::illegal_address);
    // Rounded up to whole bytes: 3 bits need (3 + 7) / 8 = 1 byte. Bit start lands in bit 0 of the
    // first one, so with bits 0x11 a read of 4 from address 4 returns 0x01.
    Bytes out = {frame[0], frame[1], static_cast<uint8_t>((quantity + 7) / 8)};
    out.resize(3 + out[2], 0);
    for (unsigned i = 0; i < quantity; ++i)
        if (bits >> (start + i) & 1u) out[3 + i / 8] = static_cast<uint8_t>(out[3 + i / 8] | 1u << (i % 8));
    append_crc(out);
    return out;
}

Bytes read_registers(const std::map<uint16_t, uint16_t>& bank, const Bytes& frame) {
    const unsigned start = word_at(frame, 2);
    const unsigned quantity = word_at(frame, 4);
    if (quantity < 1 || quantity > kMaxRegisterRead)
        return exception_reply(frame[0], frame[1], exception_code::illegal_value);
    Bytes out = {frame[0], frame[1], static_cast<uint8_t>(2 * quantity)};
    for (unsigned a = start; a < start + quantity; ++a) {
        // An address past 0xFFFF counts as missing instead of wrapping round to 0, as with start
        // 0xFFFF and quantity 2. One missing register refuses the whole read.
        const auto it = a <= 0xFFFF ? bank.find(static_cast<uint16_t>(a)) : bank.end();
        if (it == bank.end()) return exception_reply(frame[0], frame[1], exception_code::illegal_address);
        push_word(out, it->second);
    }
    append_crc(out);
    return out;
}

bool value_allowed(uint16_t address, uint16_t value) {
    for (const auto& r : kInterfaceRanges)
        if (r.address == address) return value >= r.min && value <= r.max;
    return true;
}

Bytes write_registers(std::map<uint16_t, uint16_t>& holding, const Bytes& frame) {
    // address, 16, start(2), quantity(2), byte count, data, CRC(2)
    if (frame.size() < 9) return exception_reply(frame[0], frame[1], exception_code::illegal_value);
    const unsigned start = word_at(frame, 2);
    const unsigned quantity = word_at(frame, 4);
    const unsigned byte_count = frame[6];
    // Quantity, byte count and frame length must agree: 2 registers mean byte count 4 and 13 bytes
    // in all. That keeps the data reads below inside the frame.
    if (quantity < 1 || quantity > kMaxRegisterWrite || byte_count != 2 * quantity || frame.size() != 9 + byte_count)
        return exception_reply(frame[0], frame[1], exception_code::illegal_value);
    // Registers are checked in order, address before value, and the first bad one decides the
    // exception code.
    for (unsigned i = 0; i < quantity; ++i) {
        const unsigned a = start + i;
        if (a > 0xFFFF || !holding.count(static_cast<uint16_t>(a)))
            return exception_reply(frame[0], frame[1], exception_code::illegal_address);
        if (!value_allowed(static_cast<uint16_t>(a), word_at(frame, 7 + 2 * i)))
            return exception_reply(frame[0], frame[1], exception_code::illegal_value);
    }
    // All or nothing: the registers change only once the whole request is found good.
    for (unsigned i = 0; i < quantity; ++i) holding[static_cast<uint16_t>(start + i)] = word_at(frame, 7 + 2 * i);
    Bytes out(frame.begin(), frame.begin() + 6);
    append_crc(out);
    return out;
}

}  // namespace

void append_crc(Bytes& frame) {
    const uint16_t crc = crc16_modbus(frame.data(), frame.size());
    // Low byte first, unlike the other words of the frame.
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
}

bool crc_good(const Bytes& frame) {
    // Address, function and CRC make the shortest frame; the check also keeps size() - 2 from
    // wrapping.
    if (frame.size() < 4) return false;
    const uint16_t crc = crc16_modbus(frame.data(), frame.size() - 2);
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

Bytes exception_reply(uint8_t address, uint8_t function, uint8_t code) {
    // The high bit marks an exception: function 0x03 comes back as 0x83.
    Bytes out = {address, static_cast<uint8_t>(function | 0x80), code};
    append_crc(out);
    return out;
}

Bytes serve_request(DeviceConfig& device, const Bytes& frame) {
    // The frame needs at least one byte, since the exception replies read frame[0].
    const uint8_t function = frame.size() >= 2 ? frame[1] : 0;
    const bool is_read = function >= fn::read_coils && function <= fn::read_input_regs;
    // A read request is 8 bytes: address, function, start, quantity, CRC. The two read handlers
    // index the frame without a check of their own; write_registers checks its own varying length.
    if (is_read && frame.size() != 8) return exception_reply(frame[0], function, exception_code::illegal_value);
    switch (function) {
    case fn::read_coils:
        return read_bits(device.coils, kCoilCount, frame);
    case fn::read_inputs:
        return read_bits(device.inputs, kInputCount, frame);
    case fn::read_holding:
        return read_registers(device.holding, frame);
    case fn::read_input_regs:
        return read_registers(device.input, frame);
    case fn::write_multiple:
        return write_registers(device.holding, frame);
    default:
        return exception_reply(frame[0], function, exception_code::illegal_function);
    }
}
