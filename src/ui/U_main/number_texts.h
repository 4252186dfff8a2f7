#pragma once
#include <QString>
#include <cstdint>

// Number texts shared by the pages.

// "%8.3f" with the system's decimal separator: measured values.
QString measured_text(float value);
// A 16-bit half of a two-register value: four upper-case hex digits.
QString hex_word(uint16_t value);
