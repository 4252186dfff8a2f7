#include <cstring>

#include "protocol/modbus_master.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"

float as_single(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

namespace {

uint8_t low_byte(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }

// Holding registers: true when the address has a meaning.
bool decode_holding(uint16_t address, uint16_t value, TDeviceState& dev) {
    switch (address) {
        case reg::address: dev.reported_sysnum = low_byte(value); return true;
        case reg::speed: dev.reported_scor = low_byte(value); return true;
        case reg::parity: dev.reported_parity = low_byte(value); return true;
        case reg::stopbit: dev.reported_stopbit = low_byte(value); return true;
        // Two-register values come high word first; the first register clears the low half.
        case reg::cal0: dev.cal0 = uint32_t{value} << 16; return true;
        case reg::cal0 + 1: dev.cal0 += value; return true;
        case reg::cal100: dev.cal100 = uint32_t{value} << 16; return true;
        case reg::cal100 + 1: dev.cal100 += value; return true;
        case reg::res: dev.res = low_byte(value); return true;
        case reg::kol_step: dev.kol_step = low_byte(value); return true;
        case reg::por_step: dev.por_step = low_byte(value); return true;
        case reg::light: dev.light = low_byte(value); return true;
        case reg::cal_enable: dev.cal_enable = low_byte(value); return true;
        case reg::v_ind: dev.v_ind = low_byte(value); return true;
        case reg::sum_res: dev.sum_res = value; return true;
        case reg::proc_dopusk: dev.proc_dopusk = low_byte(value); return true;
        default: return false;
    }
}

// Input registers. izmproc and izmznach arrive as little-endian singles
// (low word first, low byte first), the other pairs high word first.
bool decode_input(uint16_t address, uint16_t value, uint16_t swapped, TDeviceState& dev) {
    switch (address) {
        case reg::step: dev.step = low_byte(value); return true;
        case reg::izmproc: dev.izmproc = swapped; return true;
        case reg::izmproc + 1: dev.izmproc += uint32_t{swapped} << 16; return true;
        case reg::izmznach: dev.izmznach = swapped; return true;
        case reg::izmznach + 1: dev.izmznach += uint32_t{swapped} << 16; return true;
        case reg::izm_imp: dev.izm_imp = uint32_t{value} << 16; return true;
        case reg::izm_imp + 1: dev.izm_imp += value; return true;
        case reg::proc: dev.proc = uint32_t{value} << 16; return true;
        case reg::proc + 1: dev.proc += value; return true;
        case reg::te: dev.te = uint32_t{value} << 16; return true;
        case reg::te + 1: dev.te += value; return true;
        case reg::procw: dev.procw = value / 10.0; return true;
        case reg::tew: dev.tew = value / 10.0; return true;
        case reg::ci: dev.ci = low_byte(value); return true;
        default: return address >= reg::name && address < reg::ci;  // texts only
    }
}

}  // namespace

// The device's address register must hold a device address: a reply that
// reports 0 (the broadcast) or anything above 247 would send every later
// request to the wrong place, so it is refused as a whole.
bool ModbusMaster::reports_bad_address(uint16_t start, uint16_t count) const {
    if (start > reg::address || uint32_t{start} + count <= reg::address) return false;
    const unsigned first = 4 + 2u * (reg::address - start);
    if (first + 1 >= kBufferSize) return false;  // not in the reply, nothing decoded
    const unsigned value = static_cast<unsigned>(ex_.rx[first] << 8 | ex_.rx[first + 1]);
    return value < kLowestDeviceAddress || value > kHighestDeviceAddress;
}

uint8_t ModbusMaster::decode_registers(bool input_registers, uint16_t start, uint16_t count) {
    const auto& rx = ex_.rx;
    uint8_t result = rc::ok;
    if (!input_registers && reports_bad_address(start, count)) return rc::wrong_address;
    if (input_registers) {
        // The data bytes as characters, as many as the byte count says but
        // never past the end of the receive buffer.
        const size_t available = kBufferSize - 4;
        const size_t n = rx[3] < available ? rx[3] : available;
        dev_.text.assign(reinterpret_cast<const char*>(&rx[4]), n);
    }
    for (unsigned i = 0; i < count; ++i) {
        const unsigned first = 4 + 2 * i;
        if (first + 1 >= kBufferSize) break;  // nothing beyond the buffer is decoded
        const uint16_t value = static_cast<uint16_t>(rx[first] << 8 | rx[first + 1]);
        const uint16_t swapped = static_cast<uint16_t>(rx[first + 1] << 8 | rx[first]);
        dev_.last_value = value;
        const auto address = static_cast<uint16_t>(start + i);
        const bool known = input_registers ? decode_input(address, value, swapped, dev_)
                                           : decode_holding(address, value, dev_);
        if (!known) result = rc::illegal_address;
    }
    return result;
}
