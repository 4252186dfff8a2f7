/*
 * Works out the speed, character timing and matching rules of a device's serial settings, and puts
 * both kinds of settings into words for the log.
 */
#include "line_params.h"

#include "link/speed_table.h"

namespace {
const char* parity_name(uint8_t parity) { return parity == 0 ? "none" : parity == 1 ? "even" : "odd"; }
}  // namespace

std::string describe(const LineParams& line) {
    return std::to_string(line.baud) + " bit/s, " + std::to_string(line.stopbits) + " stop, " +
           (line.odd ? "odd" : "not odd");
}

// A code past the end of the table gives 0, which wire_time turns into no delay.
uint32_t DeviceLine::baud() const { return speed_code < speed_array.size() ? speed_array[speed_code] : 0; }

Nanos DeviceLine::wire_time(size_t chars) const {
    // With no parity and one stop bit a character is 10 bits, so 8 characters at 9600 bit/s take
    // 80 * 1e9 / 9600 = 8,333,333 ns.
    const unsigned bits = 1u + 8u + (parity != 0 ? 1u : 0u) + stopbit;
    const uint32_t rate = baud();
    // Computed from the whole count each time, so that a schedule built on it does not drift.
    return rate == 0 ? Nanos(0) : Nanos(static_cast<int64_t>(chars * bits) * 1'000'000'000 / rate);
}

bool DeviceLine::hears(const LineParams& line) const {
    return line.baud == baud() && line.stopbits == stopbit && line.odd == (parity == 2);
}

std::string describe(const DeviceLine& device) {
    return "address " + std::to_string(device.address) + " at " + std::to_string(device.baud()) + " bit/s, " +
           std::to_string(device.stopbit) + " stop, parity " + parity_name(device.parity);
}
