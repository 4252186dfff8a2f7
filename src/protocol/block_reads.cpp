/*
 * Reads one of three fixed register ranges from a device. Each public method hands its table entry
 * to one common routine, which runs the exchange and returns the result code of the reply check.
 */
#include "protocol/modbus_master.h"
#include "protocol/register_map.h"

namespace {
struct BlockRead {
    uint8_t function;
    uint16_t start;
    uint16_t count;
};
constexpr BlockRead kSettingBlock{fn::read_holding, reg::setting_block, reg::setting_block_count};
constexpr BlockRead kMeasurementBlock{fn::read_input_regs, reg::measurement_block, reg::measurement_block_count};
constexpr BlockRead kAddress{fn::read_holding, reg::address, 1};
}  // namespace

namespace {
uint8_t run_block_read(ModbusMaster& m, uint8_t address, const BlockRead& b) {
    TExchange& ex = m.exchange();
    // The request's function and range are noted before the exchange; build_read_request adds the
    // address.
    ex.req_function = b.function;
    ex.req_start = b.start;
    ex.req_count = b.count;
    m.read_registers(address, b.function, b.start, b.count);
    // The check has to match the function sent, since a reply carrying another function code
    // fails.
    return b.function == fn::read_input_regs ? m.check_answer_input_regs(b.start, b.count)
                                             : m.check_answer_holding(b.start, b.count);
}
}  // namespace

uint8_t ModbusMaster::read_setting_block(uint8_t address) { return run_block_read(*this, address, kSettingBlock); }
uint8_t ModbusMaster::read_measurement_block(uint8_t address) {
    return run_block_read(*this, address, kMeasurementBlock);
}
uint8_t ModbusMaster::read_address(uint8_t address) { return run_block_read(*this, address, kAddress); }
