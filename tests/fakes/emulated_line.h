#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "emulated_device.h"
#include "fakes/fake_port.h"

// torem-sim's devices in the test's own process, answering on a fake port
// on virtual time: the same registers, writes that stick, line settings and
// faults as the emulator on a pty, with every reply paced at the device's
// own speed and nothing left to the machine's scheduling.
class EmulatedLine {
public:
    // Devices as torem-sim's "--device" takes them ("addr=3,baud=9600,...");
    // `line_options` are further emulator options ("--turnaround", "0.5").
    EmulatedLine(FakeClock& clock, const std::vector<std::string>& devices,
                 const std::vector<std::string>& line_options = {});

    FakePort& port() { return port_; }
    // The requests heard on the line, as "05 03 08 00 00 01 87 EE", in order,
    // whether or not a device took them.
    const std::vector<std::string>& heard() const { return heard_; }
    const EmulatedDevice& device(std::size_t i) const { return devices_.at(i); }

    // Runs as each request reaches the line, before any device answers it.
    std::function<void(const std::vector<uint8_t>& request)> on_request;

private:
    FakePort::Answer answer(const std::vector<uint8_t>& request, const LineSettings& line);

    FakePort port_;
    std::vector<EmulatedDevice> devices_;
    double turnaround_ms_ = 1.0;
    std::vector<std::string> heard_;
};
