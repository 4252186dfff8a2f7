#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/emulated_line.h"
#include "fakes/fake_platform.h"
#include "protocol/core.h"
#include "rtu_frames.h"
#include "session/device_exchange.h"
#include "session/device_view.h"
#include "session/session_observer.h"
#include "session/speed_memory.h"

// What the operations showed: how many exchanges, and the information lines.
struct RecordingObserver : ISessionObserver {
    void exchange_shown() override { ++exchanges; }
    void info(const std::string& text) override { lines.push_back(text); }
    int exchanges = 0;
    std::vector<std::string> lines;
};

// The device operations on torem-sim's devices in process, on virtual time:
// the core, the exchange helper and the speed memory as the window and the
// command line hold them. The wire is every request heard, with the speed
// the port was at when it went out.
struct SessionLine : ::testing::Test {
    explicit SessionLine(const std::vector<std::string>& devices = {}) : line(fp.clock, devices) {
        line.on_request = [this](const std::vector<uint8_t>& request) {
            wire.push_back(std::to_string(line.port().line.baud) + ": " + hex_text(request));
        };
    }

    // "9600: 05 03 08 00 00 01 87 EE" for a read request.
    static std::string request(uint32_t baud, uint8_t address, uint8_t function, uint16_t start, uint16_t count) {
        return std::to_string(baud) + ": " + hex_text(read_request(address, function, start, count));
    }
    // The exchanges of a full query of the device at address, in their order.
    static std::vector<std::string> full_query_wire(uint32_t baud, uint8_t address) {
        return {request(baud, address, 2, 0x0000, 4),  request(baud, address, 4, 0x0214, 5),
                request(baud, address, 3, 0x0A05, 1),  request(baud, address, 1, 0x0000, 8),
                request(baud, address, 3, 0x0A00, 8),  request(baud, address, 4, 0x0010, 13)};
    }
    static std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    FakePlatform fp;
    EmulatedLine line;
    Core core{line.port(), PortPaths{"/fake/com1", "/fake/com2"}, fp.platform()};
    RecordingObserver observer;
    DeviceExchange ex{core.master, observer, fp.messages};
    AdrScor adr_scor{};
    std::vector<std::string> wire;
};

// Records which groups a device's reads brought, in order.
struct RecordingView : IDeviceView {
    void switches_read(const TDeviceState&) override { shown.push_back("switches"); }
    void display_read(const TDeviceState&) override { shown.push_back("display"); }
    void mode_read(const TDeviceState&) override { shown.push_back("mode"); }
    void keys_read(const TDeviceState&) override { shown.push_back("keys"); }
    void settings_read(const TDeviceState&) override { shown.push_back("settings"); }
    void measurement_read(const TDeviceState&) override { shown.push_back("measurement"); }
    void full_query_ended(bool all) override { shown.push_back(all ? "query ok" : "query failed"); }
    void name_read(const std::optional<std::string>& text) override { shown.push_back("name " + text.value_or("?")); }
    void version_read(const std::optional<std::string>& text) override {
        shown.push_back("version " + text.value_or("?"));
    }
    void address_read_failed() override { shown.push_back("silent"); }
    std::vector<std::string> shown;
};
