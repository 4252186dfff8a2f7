#pragma once
#include <optional>
#include <string>

struct TDeviceState;

// What a caller shows of a device as its reads succeed, one group at a time,
// right after each read: the window fills its boxes (and moves the
// brightness and mode controls), a command line collects a record. Every
// step is optional.
class IDeviceView {
public:
    virtual ~IDeviceView() = default;
    virtual void switches_read(const TDeviceState&) {}
    virtual void display_read(const TDeviceState&) {}
    virtual void mode_read(const TDeviceState&) {}  // the indication mode register alone
    virtual void keys_read(const TDeviceState&) {}
    virtual void settings_read(const TDeviceState&) {}  // the block of eight settings
    virtual void measurement_read(const TDeviceState&) {}  // the block of thirteen measurements
    // After every group of a full query; true when each read succeeded.
    virtual void full_query_ended(bool /*all_succeeded*/) {}
    // The device's name and version texts (Windows-1251), or nothing when the read failed.
    virtual void name_read(const std::optional<std::string>& /*text*/) {}
    virtual void version_read(const std::optional<std::string>& /*text*/) {}
    // The address read before a full query failed: the device is silent.
    virtual void address_read_failed() {}
};
