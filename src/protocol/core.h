#pragma once
#include <utility>

#include "link/exchange_buffers.h"
#include "link/link_settings.h"
#include "link/platform_services.h"
#include "link/serial_link.h"
#include "link/serial_port.h"
#include "protocol/device_state.h"
#include "protocol/line_health.h"
#include "protocol/modbus_master.h"

// The tool's core as it is wired once per run: the link settings, the pair of
// exchange buffers and the device state, the serial link over a port given
// from outside, and the master over them. The window, the test fixtures and
// the fuzz target build it here, so the wiring exists in one place. The
// line's health counters see every exchange over the link.
struct Core {
    LineHealth health;
    TLinkSettings settings;  // at the window's creation values
    TExchange ex;
    TDeviceState dev;
    SerialLink link;
    ModbusMaster master{link, ex, dev};

    Core(ISerialPort& port, PortPaths paths, Platform platform)
        : link{settings, ex, port, std::move(paths), platform} {
        link.set_counters(&health);
    }
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
};
