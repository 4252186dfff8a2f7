#pragma once
#include <cstdint>

// Register addresses of the device.
namespace reg {
inline constexpr uint16_t address = 0x0800;
inline constexpr uint16_t speed = 0x0801;
inline constexpr uint16_t parity = 0x0802;
inline constexpr uint16_t stopbit = 0x0803;
inline constexpr uint16_t cal0 = 0x0900;
inline constexpr uint16_t cal100 = 0x0902;
inline constexpr uint16_t res = 0x0A00;
inline constexpr uint16_t kol_step = 0x0A01;
inline constexpr uint16_t por_step = 0x0A02;
inline constexpr uint16_t light = 0x0A03;
inline constexpr uint16_t cal_enable = 0x0A04;
inline constexpr uint16_t v_ind = 0x0A05;
inline constexpr uint16_t sum_res = 0x0A06;
inline constexpr uint16_t proc_dopusk = 0x0A07;
inline constexpr uint16_t setting_block = 0x0A00;
inline constexpr uint16_t setting_block_count = 8;
// Input registers of the measurement block; a value of two registers takes
// its name's address and the next.
inline constexpr uint16_t step = 0x0010;
inline constexpr uint16_t izmproc = 0x0011;   // 2 registers
inline constexpr uint16_t izmznach = 0x0013;  // 2 registers
inline constexpr uint16_t izm_imp = 0x0015;   // 2 registers
inline constexpr uint16_t proc = 0x0017;      // 2 registers
inline constexpr uint16_t te = 0x0019;        // 2 registers
inline constexpr uint16_t procw = 0x001B;
inline constexpr uint16_t tew = 0x001C;
inline constexpr uint16_t measurement_block = step;
inline constexpr uint16_t measurement_block_count = 13;
inline constexpr uint16_t name = 0x0200;       // 3 registers, 6 characters
inline constexpr uint16_t version = 0x020A;    // 5 registers, 10 characters
inline constexpr uint16_t display = 0x0214;    // 4 registers of digits, then ci
inline constexpr uint16_t ci = 0x0218;
}  // namespace reg

namespace fn {
inline constexpr uint8_t read_coils = 1;
inline constexpr uint8_t read_inputs = 2;
inline constexpr uint8_t read_holding = 3;
inline constexpr uint8_t read_input_regs = 4;
inline constexpr uint8_t write_multiple = 16;
}  // namespace fn
