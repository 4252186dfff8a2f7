#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "fakes/fake_platform.h"
#include "fakes/fake_port.h"
#include "protocol/core.h"
#include "protocol/crc.h"

// The core wired to a fake port on virtual time, at the window's creation values.
struct CoreFixture : ::testing::Test {
    FakePlatform fp;
    FakePort port{fp.clock};
    Core core{port, PortPaths{"/fake/com1", "/fake/com2"}, fp.platform()};
    TLinkSettings& ls = core.settings;
    TExchange& ex = core.ex;
    TDeviceState& dev = core.dev;
    SerialLink& link = core.link;
    ModbusMaster& master = core.master;

    void open_at_speed_code(unsigned code) {
        link.set_speed(code);
        fp.sleep.sleeps.clear();
    }

    // A frame with its CRC appended, low byte first.
    static std::vector<uint8_t> with_crc(std::vector<uint8_t> body) {
        const uint16_t crc = crc16_modbus(body.data(), body.size());
        body.push_back(static_cast<uint8_t>(crc & 0xFF));
        body.push_back(static_cast<uint8_t>(crc >> 8));
        return body;
    }

    std::vector<uint8_t> received() const { return {ex.rx.begin() + 1, ex.rx.begin() + 1 + ex.rx_count}; }
};
