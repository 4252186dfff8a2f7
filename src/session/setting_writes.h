#pragma once
#include <cstdint>

class DeviceExchange;

// The device's settings that the tool writes, with the ranges it accepts:
// a value outside them is refused before anything is sent.
namespace setting_range {
inline constexpr unsigned res_min = 5, res_max = 20;  // step resistance R, ohm
inline constexpr unsigned light_max = 2;              // brightness 0..2
inline constexpr unsigned v_ind_min = 1, v_ind_max = 3;  // indication mode: percent, value, step
}  // namespace setting_range

bool res_in_range(unsigned res);
bool light_in_range(unsigned light);
bool v_ind_in_range(unsigned v_ind);

// Each writes one holding register of the device at address and returns the
// write's result code; a written R is kept in the device state as the
// device has it now.
uint8_t write_res(DeviceExchange& ex, uint8_t address, uint8_t res);
uint8_t write_light(DeviceExchange& ex, uint8_t address, uint8_t light);
uint8_t write_v_ind(DeviceExchange& ex, uint8_t address, uint8_t v_ind);
// The device's new address; its reply still comes from the old one.
uint8_t write_address(DeviceExchange& ex, uint8_t address, uint8_t new_address);
// Whether the device takes its calibration from the PC (0 no, 1 yes).
uint8_t write_cal_enable(DeviceExchange& ex, uint8_t address, uint8_t enable);
