#pragma once
#include <cstdint>
#include <string>

#include "link/speed_table.h"

// Device addresses on the line; 0 is the broadcast that every device obeys.
inline constexpr uint8_t kLowestDeviceAddress = 1;
inline constexpr uint8_t kHighestDeviceAddress = 247;

// The PC side's link settings: one instance for the whole run, passed by
// reference to everything that talks to the line. sysnum is the address the
// user works with; requests take their target address as a parameter.
// The initial values are the main window's creation values.
struct TLinkSettings {
    std::string Com_port = "COM1";
    uint8_t sysnum = 5;
    uint32_t baud = 9600;    // the one record of the PC side's speed
    uint8_t parity = 0;      // 0 none, 1 even, 2 odd
    uint8_t stopbit = 1;
    uint8_t bytesize = 8;
    uint16_t RIT = 30;       // read interval time-out, ms
    uint16_t RTTM = 5;       // read total multiplier, ms per byte
    uint16_t RTTC = 225;     // read total constant, ms
    uint16_t WTTM = 0;
    uint16_t WTTC = 0;
    uint16_t tout_before = 10;
    uint16_t tout_after = 10;
    uint8_t period_index = 1;
    int32_t period = 2;
    uint8_t tout_bytes = 2;  // stored in the settings file only
    uint8_t tout_pause = 5;  // stored in the settings file only

    // The speed code 1..6 of baud, 0 for a speed outside the table: derived,
    // never stored, so that it cannot drift from the speed.
    uint8_t scor() const { return speed_to_code(baud); }
};
