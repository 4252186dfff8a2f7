#pragma once
#include <string>
#include <vector>

#include "link/port_for_name.h"
#include "protocol/core.h"
#include "real_platform.h"

// The core as the tool wires it, on the port that takes the kind each name
// asks for: "COM1" and "COM2" name device paths or gateway URLs. Real sleeps;
// the port's notices are kept; a stop the test may set, as a termination
// signal would.
struct CoreOnUrl {
    RealPlatform rp;
    StopSignal stop;
    PortForName port{&stop};
    Core core;
    TLinkSettings& ls = core.settings;
    TExchange& ex = core.ex;
    TDeviceState& dev = core.dev;
    SerialLink& link = core.link;
    ModbusMaster& master = core.master;
    std::vector<std::string> notices;

    explicit CoreOnUrl(const std::string& com1, const std::string& com2 = "/nonexistent/com2")
        : core{port, PortPaths{com1, com2}, rp.platform(&stop)} {
        port.set_notice_sink([this](const std::string& text) { notices.push_back(text); });
    }
    CoreOnUrl(const CoreOnUrl&) = delete;
    CoreOnUrl& operator=(const CoreOnUrl&) = delete;

    const std::vector<std::string>& messages() const { return rp.messages.shown; }
    std::vector<uint8_t> received() const { return {ex.rx.begin() + 1, ex.rx.begin() + 1 + ex.rx_count}; }
};
