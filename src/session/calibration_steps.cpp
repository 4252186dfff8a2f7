/*
 * Reads, measures and stores a calibration code, with half (0 or 1) choosing the register pair.
 * Every exchange but the block read goes through DeviceExchange, which reports failures itself.
 */
#include "session/calibration_steps.h"

#include "protocol/modbus_master.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "session/session_observer.h"

namespace {
constexpr uint16_t kCodeRegister[2] = {reg::cal0, reg::cal100};
}  // namespace

uint8_t read_calibration_code(DeviceExchange& ex, uint8_t address, int half) {
    return ex.read(address, fn::read_holding, kCodeRegister[half], 2);
}

uint32_t stored_calibration_code(const TDeviceState& dev, int half) { return half == 0 ? dev.cal0 : dev.cal100; }

uint8_t measure_calibration_count(DeviceExchange& ex, uint8_t address,
                                  const std::function<void(const TDeviceState&)>& show_count, bool& block_read) {
    // Cleared first so that the early return leaves it false.
    block_read = false;
    const uint8_t code = ex.read(address, fn::read_input_regs, reg::izm_imp, 2);
    if (code != rc::ok) return code;
    ModbusMaster& master = ex.master();
    // The block read below covers izm_imp too and can overwrite this count, so the first value is
    // shown before it.
    if (show_count) show_count(master.device());
    const uint8_t block = master.read_measurement_block(address);
    if (block != rc::ok)
        ex.observer().info(packet_dump(block, master.exchange()));
    else
        block_read = true;
    return code;
}

uint8_t save_calibration_code(DeviceExchange& ex, uint8_t address, int half, uint32_t count) {
    // High word first, as decode_holding expects: 70000 goes out as 1 and 4464.
    const auto high = static_cast<uint16_t>(count >> 16);
    const auto low = static_cast<uint16_t>(count & 0xFFFF);
    return ex.write(address, kCodeRegister[half], {high, low}, DeviceExchange::Report::message_box);
}
