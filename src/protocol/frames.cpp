/*
 * Builds Modbus request frames and runs their exchanges. A read or write call fills the shared
 * transmit buffer from index 1, closes the frame with its CRC, sends it and receives the reply
 * into the same TExchange. The reply is not judged here: the check methods do that, comparing it
 * with the address the builder stored.
 */
#include "link/speed_table.h"
#include "protocol/crc.h"
#include "protocol/modbus_master.h"
#include "protocol/register_map.h"

namespace {
uint8_t hi(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
uint8_t lo(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }
// The most registers one write frame can carry: the frame from index 1 and
// the two bytes the transmission clears after it stay inside the buffer.
constexpr uint16_t kMaxWriteCount = (kBufferSize - 1 - 2 - 9) / 2;
}  // namespace

ModbusMaster::ModbusMaster(SerialLink& link, TExchange& ex, TDeviceState& dev) : link_(link), ex_(ex), dev_(dev) {}

void ModbusMaster::build_read_request(uint8_t address, uint8_t function, uint16_t start, uint16_t count) {
    auto& tx = ex_.tx;
    ex_.req_address = address;
    tx[1] = address;
    tx[2] = function;
    tx[3] = hi(start);
    tx[4] = lo(start);
    tx[5] = hi(count);
    tx[6] = lo(count);
    ex_.last_crc = crc16_modbus(&tx[1], 6);
    // The CRC goes low byte first, unlike the register fields above, which go high byte first.
    tx[7] = lo(ex_.last_crc);
    tx[8] = hi(ex_.last_crc);
    ex_.tx_len = 8;
}

void ModbusMaster::build_write_request(uint8_t address, uint16_t start, uint16_t count, const uint16_t* values) {
    // Cut before anything is stored, so the quantity, the byte count and the CRC position all
    // agree with the values that fit.
    if (count > kMaxWriteCount) count = kMaxWriteCount;
    auto& tx = ex_.tx;
    ex_.req_address = address;
    tx[1] = address;
    tx[2] = fn::write_multiple;
    tx[3] = hi(start);
    tx[4] = lo(start);
    tx[5] = hi(count);
    tx[6] = lo(count);
    tx[7] = static_cast<uint8_t>(2 * count);
    for (unsigned i = 0; i < count; ++i) {
        tx[8 + 2 * i] = hi(values[i]);
        tx[9 + 2 * i] = lo(values[i]);
    }
    // Seven header bytes and the data: one register gives 9, so the CRC lands in tx[10] and tx[11]
    // and the frame is 11 bytes long.
    const unsigned body = 7u + 2u * count;
    ex_.last_crc = crc16_modbus(&tx[1], body);
    tx[body + 1] = lo(ex_.last_crc);
    tx[body + 2] = hi(ex_.last_crc);
    ex_.tx_len = static_cast<uint8_t>(body + 2);
}

void ModbusMaster::transmit_and_receive(uint8_t expected_len) {
    link_.send_packet(ex_.tx, ex_.tx_len);
    ex_.expected_len = expected_len;
    link_.receive_packet(ex_.rx, ex_.rx_count, ex_.expected_len);
}

void ModbusMaster::read_registers(uint8_t address, uint8_t function, uint16_t start, uint16_t count) {
    build_read_request(address, function, start, count);
    // A reply longer than the receive buffer cannot be asked for.
    const unsigned expected = 2u * count + 5u;
    // Five bytes surround the data: address, function, byte count and CRC. Two registers make 9.
    transmit_and_receive(static_cast<uint8_t>(expected < kBufferSize - 2 ? expected : kBufferSize - 2));
}

void ModbusMaster::write_register(uint8_t address, uint16_t start, uint16_t value) {
    write_registers(address, start, 1, &value);
}

void ModbusMaster::write_registers(uint8_t address, uint16_t start, uint16_t count, const uint16_t* values) {
    build_write_request(address, start, count, values);
    // The reply repeats only address, function, start and quantity, then a CRC: 8 bytes for any
    // count.
    transmit_and_receive(8);
}
