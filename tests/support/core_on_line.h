#pragma once
#include <string>
#include <vector>

#include "counting_port.h"
#include "link/posix_serial_port.h"
#include "protocol/core.h"
#include "real_platform.h"

// The core as the tool wires it, on a real port whose "COM1" is the given
// device path (a pty), with real sleeps and every read counted.
struct CoreOnLine {
    RealPlatform rp;
    PosixSerialPort real_port;
    CountingPort port{real_port};
    Core core;
    TLinkSettings& ls = core.settings;
    TExchange& ex = core.ex;
    TDeviceState& dev = core.dev;
    SerialLink& link = core.link;
    ModbusMaster& master = core.master;

    explicit CoreOnLine(const std::string& com1_path)
        : core{port, PortPaths{com1_path, "/nonexistent/com2"}, rp.platform()} {}

    std::vector<uint8_t> received() const { return {ex.rx.begin() + 1, ex.rx.begin() + 1 + ex.rx_count}; }
};
