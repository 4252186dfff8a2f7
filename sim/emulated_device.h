#pragma once
#include <string>
#include <utility>

#include "device_config.h"
#include "line_params.h"
#include "request_handler.h"

// One device on the emulated line: its registers, its interface settings
// (kept in registers 0x0800..0x0803) and its faults.
class EmulatedDevice {
public:
    explicit EmulatedDevice(DeviceConfig config) : state_(std::move(config)) {}

    DeviceLine line() const;
    const DeviceConfig& state() const { return state_; }

    struct Answer {
        bool silent = false;
        Bytes reply;       // what goes on the wire, stray bytes and faults included
        std::string note;  // why silent, or which faults shaped the reply
    };

    // A request addressed to this device at settings it hears. Counts it,
    // carries it out and applies the faults.
    Answer answer(const Bytes& request);

private:
    std::string silenced_by_fault() const;
    void report_address(const Bytes& request, Bytes& reply, std::string& note) const;
    void shape_reply(Bytes& reply, std::string& note) const;

    DeviceConfig state_;
    unsigned requests_ = 0;
    bool exception_used_ = false;
};
