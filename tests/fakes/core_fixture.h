#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "fakes/fake_core.h"
#include "protocol/crc.h"

// The fake core as a test fixture, with the helpers its tests share.
struct CoreFixture : ::testing::Test, FakeCore {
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
