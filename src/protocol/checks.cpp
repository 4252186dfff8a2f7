#include "protocol/crc.h"
#include "protocol/modbus_master.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"

namespace {
constexpr uint8_t kExceptionFlag = 0x80;
// The coil and input reads ask for 8 and 4 bits: one data byte each.
constexpr unsigned kBitReplyBytes = 1;
// Address, function, start, quantity and CRC.
constexpr unsigned kWriteReplySize = 8;
}

// A read reply must carry exactly the data the request asked for, or its
// decoding would read the CRC and whatever follows it as register values.
bool ModbusMaster::fails_byte_count(unsigned data_bytes, uint8_t& result) const {
    if (ex_.rx[3] == data_bytes && ex_.rx_count == data_bytes + 5) return false;
    result = rc::wrong_echo;
    return true;
}

bool ModbusMaster::fails_common_steps(uint8_t function, uint8_t& result) const {
    const auto& rx = ex_.rx;
    if (ex_.link_status == 2) { result = rc::no_answer; return true; }
    if (rx[1] != ex_.req_address) { result = rc::wrong_address; return true; }
    if (rx[2] != function) {
        // An exception reply passes its code through unchanged, CRC unchecked.
        // Code 0 would read as success although nothing was answered: the
        // function in the reply is then simply not the one asked.
        const bool exception = rx[2] == (function | kExceptionFlag) && rx[3] != rc::ok;
        result = exception ? rx[3] : rc::wrong_function;
        return true;
    }
    const unsigned count = ex_.rx_count;
    // Fewer than three bytes cannot hold a frame and its CRC.
    if (count < 3 || count >= kBufferSize) { result = rc::crc_error; return true; }
    const uint16_t received = static_cast<uint16_t>(rx[count - 1] | (rx[count] << 8));
    if (crc16_modbus(&rx[1], count - 2) != received) { result = rc::crc_error; return true; }
    return false;
}

uint8_t ModbusMaster::check_coils() {
    uint8_t result = rc::ok;
    if (fails_common_steps(fn::read_coils, result)) return result;
    if (fails_byte_count(kBitReplyBytes, result)) return result;
    const uint8_t bits = ex_.rx[4];
    uint8_t* flags[] = {&dev_.key_K1, &dev_.key_K2, &dev_.led_I, &dev_.led_K2,
                        &dev_.led_K1, &dev_.led_P,  &dev_.led_I_blink, &dev_.led_P_blink};
    for (unsigned n = 0; n < 8; ++n) *flags[n] = (bits >> n) & 1;
    return rc::ok;
}

uint8_t ModbusMaster::check_inputs() {
    uint8_t result = rc::ok;
    if (fails_common_steps(fn::read_inputs, result)) return result;
    if (fails_byte_count(kBitReplyBytes, result)) return result;
    const uint8_t bits = ex_.rx[4];
    // A switch that is on pulls its input low.
    uint8_t* flags[] = {&dev_.sw_PR, &dev_.sw_ST, &dev_.sw_BL, &dev_.sw_Z};
    for (unsigned n = 0; n < 4; ++n) *flags[n] = static_cast<uint8_t>(1 - ((bits >> n) & 1));
    return rc::ok;
}

uint8_t ModbusMaster::check_holding(uint16_t start, uint16_t count) {
    uint8_t result = rc::ok;
    if (fails_common_steps(fn::read_holding, result)) return result;
    if (fails_byte_count(2u * count, result)) return result;
    return decode_registers(false, start, count);
}

uint8_t ModbusMaster::check_input_regs(uint16_t start, uint16_t count) {
    dev_.last_value = 0;
    uint8_t result = rc::ok;
    // A reply whose address byte came only in the second attempt is checked
    // like any other: accepting it unseen would report a failure as success.
    if (fails_common_steps(fn::read_input_regs, result)) return result;
    if (fails_byte_count(2u * count, result)) return result;
    return decode_registers(true, start, count);
}

uint8_t ModbusMaster::check_write(uint16_t start, uint16_t count) {
    uint8_t result = rc::ok;
    if (fails_common_steps(fn::write_multiple, result)) return result;
    // A byte after the frame can make the CRC step compare the wrong pair of
    // bytes and pass: the echo is exactly eight bytes long.
    if (ex_.rx_count != kWriteReplySize) return rc::wrong_echo;
    const auto& rx = ex_.rx;
    if ((rx[3] << 8 | rx[4]) != start) return rc::wrong_echo;
    if ((rx[5] << 8 | rx[6]) != count) return rc::wrong_echo;
    return rc::ok;
}
