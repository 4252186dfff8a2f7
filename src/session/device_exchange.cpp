/*
 * Runs one request and reply through the master, then routes a failed result either to the
 * information line or to a message box. read and write leave the check to a separate call, while
 * read_block uses master methods that check within themselves; both paths end in reported, which
 * passes the code through unchanged.
 */
#include "session/device_exchange.h"

#include <vector>

#include "link/platform_services.h"
#include "protocol/modbus_master.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "session/session_observer.h"

uint8_t DeviceExchange::read(uint8_t address, uint8_t function, uint16_t first, uint16_t count, Report report) {
    master_.read_registers(address, function, first, count);
    // Shown before the check, so the observer is told of the exchange even when the reply turns
    // out bad.
    observer_.exchange_shown();
    switch (function) {
        case fn::read_coils: return reported(master_.check_answer_coils(), report);
        case fn::read_inputs: return reported(master_.check_answer_inputs(), report);
        case fn::read_holding: return reported(master_.check_answer_holding(first, count), report);
        default: return reported(master_.check_answer_input_regs(first, count), report);
    }
}

uint8_t DeviceExchange::write(uint8_t address, uint16_t first, std::initializer_list<uint16_t> words, Report report) {
    const std::vector<uint16_t> values(words);
    const auto count = static_cast<uint16_t>(values.size());
    master_.write_registers(address, first, count, values.data());
    observer_.exchange_shown();
    return reported(master_.check_answer_write(first, count), report);
}

uint8_t DeviceExchange::read_display(uint8_t address, Report report) {
    // 0x0214 to 0x0217 hold the positions and 0x0218 is ci, so one read covers both.
    constexpr uint16_t kDisplayCount = 5;  // four positions, then ci
    return read(address, fn::read_input_regs, reg::display, kDisplayCount, report);
}

uint8_t DeviceExchange::read_block(uint8_t address, uint8_t (ModbusMaster::*block)(uint8_t), Report report) {
    const uint8_t code = (master_.*block)(address);
    observer_.exchange_shown();
    return reported(code, report);
}

uint8_t DeviceExchange::reported(uint8_t code, Report report) {
    if (code == rc::ok) return code;
    if (report == Report::message_box) {
        messages_.show_message(packet_dump(code, master_.exchange()));
    } else {
        // Message box failures are left out of this count.
        ++failures_;
        observer_.info(packet_dump(code, master_.exchange()));
    }
    return code;
}
