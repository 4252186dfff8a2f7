#pragma once
#include <cstdint>

#include "session/speed_memory.h"

class DeviceExchange;
class IDeviceView;

enum class TickOutcome {
    speed_unknown,  // no speed is remembered for the address: nothing sent
    silent,         // the address read failed: polling stops
    line_lost,      // the gateway in front of the line is gone: polling stops, the device is not blamed
    read,           // the address read succeeded and the full query ran
};

// One tick of periodic polling of the device at address: its address
// register read (neither shown nor reported), then the full query. After
// line_lost the port's lost_connection() says what was lost.
TickOutcome polling_tick(DeviceExchange& ex, const AdrScor& adr_scor, uint8_t address, IDeviceView& view);
