/*
 * Maps speed codes to line waits and baud rates to speed codes through constant tables.
 */
#include "link/speed_table.h"

namespace {
constexpr std::array<SpeedRow, 7> rows = {{
    {4, 10, 8},  // code 0: treated as code 1
    {4, 10, 8},
    {2, 5, 4},
    {2, 3, 2},
    {1, 2, 1},
    {1, 1, 1},
    {1, 1, 1},
}};
}  // namespace

const SpeedRow& speed_row(unsigned code) { return code >= 1 && code <= 6 ? rows[code] : rows[1]; }

uint8_t speed_to_code(uint32_t baud) {
    for (uint8_t code = 1; code < speed_array.size(); ++code)
        if (speed_array[code] == baud) return code;
    // A rate outside the table gives 0, for which speed_row picks the row of code 1.
    return 0;
}
