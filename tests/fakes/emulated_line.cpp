#include "fakes/emulated_line.h"

#include <stdexcept>

#include "protocol/hex_bytes.h"
#include "sim_options.h"

namespace {

// Unlike a pty, the fake port knows the whole parity, so a device hears
// only the settings it has, all of them.
bool hears(const DeviceLine& device, const LineSettings& line) {
    return line.baud == device.baud() && line.stopbits == device.stopbit && line.parity == device.parity;
}

// One character's time on the wire, in whole microseconds, taken from a
// thousand of them so that the rounding stays small.
int64_t char_time_us(const DeviceLine& device) { return device.wire_time(1000).count() / 1'000'000; }

}  // namespace

EmulatedLine::EmulatedLine(FakeClock& clock, const std::vector<std::string>& devices,
                           const std::vector<std::string>& line_options)
    : port_(clock, on_read) {
    std::vector<std::string> args = line_options;
    for (const std::string& d : devices) args.insert(args.end(), {"--device", d});
    // The emulator wants a device; an empty line parses with one it then drops.
    if (devices.empty()) args.insert(args.end(), {"--device", "addr=1"});
    args.insert(args.end(), {"--link", "/fake/line"});
    SimOptions options;
    const std::string error = parse_options(args, options);
    if (!error.empty()) throw std::invalid_argument(error);
    if (!devices.empty())
        for (DeviceConfig& config : options.devices) devices_.emplace_back(std::move(config));
    turnaround_ms_ = options.turnaround_ms;
    port_.echo = options.echo;
    port_.device = [this](const std::vector<uint8_t>& request, const LineSettings& line) {
        return answer(request, line);
    };
}

FakePort::Answer EmulatedLine::answer(const std::vector<uint8_t>& request, const LineSettings& line) {
    heard_.push_back(hex_bytes(request.data(), request.size()));
    if (on_request) on_request(request);
    FakePort::Answer none;
    if (!crc_good(request) || request[0] == 0) return none;
    for (EmulatedDevice& device : devices_) {
        const DeviceLine before = device.line();
        if (before.address != request[0] || !hears(before, line)) continue;
        EmulatedDevice::Answer a = device.answer(request);
        if (a.silent) return none;
        // The reply leaves at the settings the device had when the request came.
        const double ms = device.state().turnaround_ms.value_or(turnaround_ms_);
        return {std::move(a.reply), static_cast<int64_t>(ms * 1000), char_time_us(before)};
    }
    return none;
}
