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
    // none: a line nobody answers on. `line_options` are further emulator
    // options ("--turnaround", "0.5").
    EmulatedLine(FakeClock& clock, const std::vector<std::string>& devices,
                 const std::vector<std::string>& line_options = {});
    // The port's device and read hook point back at this line.
    EmulatedLine(const EmulatedLine&) = delete;
    EmulatedLine& operator=(const EmulatedLine&) = delete;

    FakePort& port() { return port_; }
    // The requests heard on the line, as "05 03 08 00 00 01 87 EE", in order,
    // whether or not a device took them.
    const std::vector<std::string>& heard() const { return heard_; }
    const EmulatedDevice& device(std::size_t i) const { return devices_.at(i); }

    // Runs as each request reaches the line, before any device answers it.
    std::function<void(const std::vector<uint8_t>& request)> on_request;
    // Runs as each read from the line starts, before its wait: what the user
    // does while the tool waits for a reply (X pressed during a silent probe).
    std::function<void()> on_read;

private:
    FakePort::Answer answer(const std::vector<uint8_t>& request, const LineSettings& line);

    // The fake port with the read hook in front of its reads.
    class Port : public FakePort {
    public:
        Port(FakeClock& clock, const std::function<void()>& on_read) : FakePort(clock), on_read_(on_read) {}
        int read(uint8_t* data, size_t n, size_t& got) override {
            if (on_read_) on_read_();
            return FakePort::read(data, n, got);
        }

    private:
        const std::function<void()>& on_read_;
    };

    Port port_;
    std::vector<EmulatedDevice> devices_;
    double turnaround_ms_ = 1.0;
    std::vector<std::string> heard_;
};
