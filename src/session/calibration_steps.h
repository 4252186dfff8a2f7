#pragma once
#include <cstdint>
#include <functional>

#include "protocol/device_state.h"
#include "session/device_exchange.h"

// The calibration of the 0 % point (half 0, 0 ohm) and the 100 % point
// (half 1, 1000 ohm): the stored code read, the pulse count measured at the
// reference, and that count stored as the half's new code.
namespace calibration {
inline constexpr int zero = 0;
inline constexpr int full = 1;
// The user reads the stored code, then has this long before measuring.
inline constexpr unsigned reference_wait_ms = 2000;
}  // namespace calibration

// The half's stored code (two holding registers) into the device state; the
// read's result code.
uint8_t read_calibration_code(DeviceExchange& ex, uint8_t address, int half);
uint32_t stored_calibration_code(const TDeviceState& dev, int half);

// The pulse count alone, shown in the monitor; then, when it answered, the
// whole measurement block unshown (the measured value and a fresh count),
// whose failure is reported on the information line. The first read's
// result code.
// show_count sees the first read's count before the block goes out.
uint8_t measure_calibration_count(DeviceExchange& ex, uint8_t address,
                                  const std::function<void(const TDeviceState&)>& show_count, bool& block_read);

// Stores a measured count as the half's code; a failure goes to a message box.
uint8_t save_calibration_code(DeviceExchange& ex, uint8_t address, int half, uint32_t count);
