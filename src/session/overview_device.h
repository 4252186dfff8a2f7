#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/device_state.h"
#include "session/speed_memory.h"

struct TLinkSettings;

// One device of the line overview as its last reads left it.
struct OverviewDevice {
    uint8_t address = 0;
    uint8_t speed_code = 0;
    // Read once per device; empty until the device has answered them (UTF-8, trimmed).
    std::string name;
    std::string version;
    bool name_read = false;
    bool version_read = false;
    bool settings_read = false;  // R, N and U, which the step between two steps needs
    // The device's own copy of what its reads decoded: the measured values,
    // R, N, U, and the keys when they are read.
    TDeviceState values;
    bool measured = false;  // a measurement block has been decoded
    bool keys_read = false;
    // Of the last valid measurement block.
    std::optional<std::chrono::system_clock::time_point> last_answer;
    unsigned failures = 0;     // failed measurement block reads
    std::string failure_text;  // result of the last failed read, with the bytes received
    bool silent = false;       // the last measurement block read failed
};

// The devices of the line: each address with a known speed, and the current
// one at the PC side's speed, which the user may have chosen since its speed
// was remembered.
std::vector<OverviewDevice> devices_on_line(const AdrScor& adr_scor, const TLinkSettings& settings);
