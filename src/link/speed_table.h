#pragma once
#include <array>
#include <cstdint>

// Speed codes 1..6 are shared with the device's speed register; 0 means none.
inline constexpr std::array<uint32_t, 7> speed_array = {0, 4800, 9600, 19200, 38400, 57600, 115200};

struct SpeedRow {
    uint8_t byte_gap;      // ms; also the receive wait per expected byte
    uint8_t pause_after;   // ms
    uint8_t pause_before;  // ms
};

// Rows for codes 1..6. A code outside 1..6 gets the row of code 1: the
// slowest speed's waits are long enough for every faster one.
const SpeedRow& speed_row(unsigned code);

uint8_t speed_to_code(uint32_t baud);

// Polling periods in seconds, indexed by period_index 0..7.
inline constexpr std::array<int32_t, 8> period_table = {1, 2, 5, 10, 30, 60, 120, 300};
