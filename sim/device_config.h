#pragma once
#include <cstdint>
#include <map>
#include <optional>

// Misbehaviour of one emulated device, each switched on by its own option.
struct Faults {
    enum class Echo { right, wrong_start, wrong_count };

    bool silent = false;                  // never answers
    unsigned stray_count = 0;             // bytes sent ahead of every reply
    uint8_t stray_byte = 0x00;
    bool bad_crc = false;                 // one bit of the CRC flipped
    std::optional<uint8_t> exception;     // answer with this exception code instead
    bool exception_once = false;          // ... for the first request only
    std::optional<uint8_t> reply_address; // replies carry this address byte (CRC made to match)
    std::optional<uint16_t> reported_address;  // reads of register 0x0800 give this value
    Echo echo = Echo::right;              // write replies echo a wrong start or quantity
    unsigned short_from = 0;              // reads of this many registers or more answer one fewer; 0 = off
    std::optional<size_t> truncate;       // only the first N bytes of every reply go out
    unsigned skip_first = 0;              // silent for the first N requests
    unsigned answer_only = 0;             // answers only request number N (1-based); 0 = all
    unsigned quiet_after = 0;             // falls silent after answering N requests; 0 = never
};

// One emulated device: its registers as the command line set them, and
// later, inside the running device, as the tool's writes left them. The
// interface registers 0x0800..0x0803 live among the holding registers and
// are the device's address, speed code, parity code and stop bits: one
// place for each value.
struct DeviceConfig {
    std::map<uint16_t, uint16_t> holding;
    std::map<uint16_t, uint16_t> input;
    uint8_t coils = 0;   // bit n = coil n
    uint8_t inputs = 0;  // bit n = discrete input n; a switch that is on reads 0
    Faults faults;
    std::optional<double> turnaround_ms;  // overrides the line-wide turnaround
};
