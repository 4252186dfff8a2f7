#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "mono_clock.h"

// What the tool set on the line, as far as a pseudo-terminal shows it: the
// speed and the stop bits always; of the parity only whether odd was asked
// (the pty driver clears PARENB and keeps PARODD as a stray bit).
struct LineParams {
    uint32_t baud = 0;  // 0: a speed outside the standard ones
    uint8_t stopbits = 1;
    bool odd = false;
};

std::string describe(const LineParams& line);

// The interface settings one device answers at (its registers 0x0800..0x0803).
struct DeviceLine {
    uint8_t address = 0;
    uint8_t speed_code = 0;
    uint8_t parity = 0;  // 0 none, 1 even, 2 odd
    uint8_t stopbit = 1;

    uint32_t baud() const;
    // Time of `chars` characters on the wire, each a start bit, 8 data bits,
    // the parity bit if any and the stop bits.
    Nanos wire_time(size_t chars) const;
    // A device answers only when the line runs at its speed and stop bits,
    // and the parity it can see (odd or not odd) agrees with its own.
    bool hears(const LineParams& line) const;
    bool operator==(const DeviceLine&) const = default;
};

std::string describe(const DeviceLine& device);
