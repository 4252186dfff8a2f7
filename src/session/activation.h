#pragma once
#include "session/speed_memory.h"

struct Core;
class DeviceExchange;
class IDeviceView;

// The activation's exchanges with the current device (sysnum of the link
// settings): the port set up at the PC side's speed, the device's address
// register read, and when it answers, the speed remembered for its address,
// the full query, the name and the version. True when the device answered.
// The address read is neither shown nor reported: a silent device is told
// to the view alone.
bool activate(Core& core, AdrScor& adr_scor, DeviceExchange& ex, IDeviceView& view);

// The port opened and configured at the PC side's settings, with the speed's
// time-outs and pauses. Returns the set-up's OS error code, 0 when it worked.
int set_up_port(Core& core);
