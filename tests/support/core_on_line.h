#pragma once
#include <string>
#include <vector>

#include "counting_port.h"
#include "link/posix_serial_port.h"
#include "link/serial_link.h"
#include "protocol/modbus_master.h"
#include "real_platform.h"

// The core as the tool wires it, on a real port whose "COM1" is the given
// device path (a pty), with real sleeps and every read counted.
struct CoreOnLine {
    RealPlatform rp;
    PosixSerialPort real_port;
    CountingPort port{real_port};
    TLinkSettings ls;
    TExchange ex;
    TDeviceState dev;
    SerialLink link;
    ModbusMaster master{link, ex, dev};

    explicit CoreOnLine(const std::string& com1_path)
        : link{ls, ex, port, PortPaths{com1_path, "/nonexistent/com2"}, rp.platform()} {}

    std::vector<uint8_t> received() const { return {ex.rx.begin() + 1, ex.rx.begin() + 1 + ex.rx_count}; }
};
