#pragma once
#include <cstdint>
#include <string>

#include "link/exchange_buffers.h"
#include "link/serial_link.h"
#include "protocol/device_state.h"

// Requests, reply checks and decoding over the one serial link. Owns no
// state of its own: the buffers, the device state and the link settings are
// passed in by reference.
class ModbusMaster {
public:
    ModbusMaster(SerialLink& link, TExchange& ex, TDeviceState& dev);

    // Every request names the device it goes to; its reply is checked
    // against that address.
    void build_read_request(uint8_t address, uint8_t function, uint16_t start, uint16_t count);
    void build_write_request(uint8_t address, uint16_t start, uint16_t count, const uint16_t* values);

    // Functions 1..4; expected length 2 x count + 5.
    void read_registers(uint8_t address, uint8_t function, uint16_t start, uint16_t count);
    void write_register(uint8_t address, uint16_t start, uint16_t value);
    void write_registers(uint8_t address, uint16_t start, uint16_t count, const uint16_t* values);

    // Each check's outcome also goes to the link's counters and observer.
    uint8_t check_answer_coils() { return reported(check_coils()); }
    uint8_t check_answer_inputs() { return reported(check_inputs()); }
    uint8_t check_answer_holding(uint16_t start, uint16_t count) { return reported(check_holding(start, count)); }
    uint8_t check_answer_input_regs(uint16_t start, uint16_t count) { return reported(check_input_regs(start, count)); }
    uint8_t check_answer_write(uint16_t start, uint16_t count) { return reported(check_write(start, count)); }

    // Block reads: set the request, read, check; return the result code.
    uint8_t read_setting_block(uint8_t address);
    uint8_t read_measurement_block(uint8_t address);
    uint8_t read_address(uint8_t address);

    SerialLink& link() { return link_; }
    TExchange& exchange() { return ex_; }
    TDeviceState& device() { return dev_; }
    TLinkSettings& settings() { return link_.settings(); }

private:
    uint8_t check_coils();
    uint8_t check_inputs();
    uint8_t check_holding(uint16_t start, uint16_t count);
    uint8_t check_input_regs(uint16_t start, uint16_t count);
    uint8_t check_write(uint16_t start, uint16_t count);
    uint8_t reported(uint8_t result) {
        link_.report_check(result);
        return result;
    }

    void transmit_and_receive(uint8_t expected_len);
    // Steps shared by every check: no answer, address, function/exception, CRC.
    // Returns true and sets result when the reply fails one of them.
    bool fails_common_steps(uint8_t function, uint8_t& result) const;
    // A read reply's byte count must be what the request asked for and
    // match the bytes received; otherwise result "wrong format" (8).
    bool fails_byte_count(unsigned data_bytes, uint8_t& result) const;
    uint8_t decode_registers(bool input_registers, uint16_t start, uint16_t count);
    bool reports_bad_address(uint16_t start, uint16_t count) const;

    SerialLink& link_;
    TExchange& ex_;
    TDeviceState& dev_;
};
