/*
 * Reads one group of device values per function and hands the outcome to the view. The values pass
 * through the master's shared device state, and the view is called before the next request can
 * replace them. A failed read of switches, display, mode, keys, settings or measurement leaves the
 * view uncalled, but name and version report a failure as an empty optional. full_query chains the
 * value groups and ends with one summary call.
 */
#include "session/device_reads.h"

#include <optional>
#include <string>

#include "protocol/modbus_master.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "session/device_exchange.h"
#include "session/device_view.h"

namespace {
constexpr uint16_t kSwitches = 4;  // PR, ST, BL and Z
constexpr uint16_t kCoils = 8;     // K1, K2 and the LEDs
constexpr uint16_t kNameRegisters = 3;
constexpr uint16_t kVersionRegisters = 5;

// Calls show with the device state when the read succeeded; returns its code.
template <typename Show>
uint8_t shown(DeviceExchange& ex, uint8_t code, Show show) {
    if (code == rc::ok) show(ex.master().device());
    return code;
}

std::optional<std::string> text_if(DeviceExchange& ex, uint8_t code) {
    if (code != rc::ok) return std::nullopt;
    // A copy, because the next input register read that gets decoded overwrites text.
    return ex.master().device().text;
}
}  // namespace

uint8_t read_switches(DeviceExchange& ex, uint8_t address, IDeviceView& view) {
    return shown(ex, ex.read(address, fn::read_inputs, 0, kSwitches),
                 [&](const TDeviceState& d) { view.switches_read(d); });
}

uint8_t read_indicator(DeviceExchange& ex, uint8_t address, IDeviceView& view) {
    const uint8_t display = shown(ex, ex.read_display(address), [&](const TDeviceState& d) { view.display_read(d); });
    // Sent even when the display read failed, so the view can still get the mode.
    const uint8_t mode = read_mode(ex, address, view);
    // The display's failure takes precedence: display 11 and mode 0 give 11, display 0 and mode 2
    // give 2.
    return display == rc::ok ? mode : display;
}

uint8_t read_mode(DeviceExchange& ex, uint8_t address, IDeviceView& view) {
    return shown(ex, ex.read(address, fn::read_holding, reg::v_ind, 1),
                 [&](const TDeviceState& d) { view.mode_read(d); });
}

uint8_t read_keys(DeviceExchange& ex, uint8_t address, IDeviceView& view) {
    return shown(ex, ex.read(address, fn::read_coils, 0, kCoils), [&](const TDeviceState& d) { view.keys_read(d); });
}

uint8_t read_settings(DeviceExchange& ex, uint8_t address, IDeviceView& view) {
    return shown(ex, ex.read_block(address, &ModbusMaster::read_setting_block),
                 [&](const TDeviceState& d) { view.settings_read(d); });
}

uint8_t read_measurement(DeviceExchange& ex, uint8_t address, IDeviceView& view) {
    return shown(ex, ex.read_block(address, &ModbusMaster::read_measurement_block),
                 [&](const TDeviceState& d) { view.measurement_read(d); });
}

uint8_t read_name(DeviceExchange& ex, uint8_t address, IDeviceView& view) {
    const uint8_t code = ex.read(address, fn::read_input_regs, reg::name, kNameRegisters);
    view.name_read(text_if(ex, code));
    return code;
}

uint8_t read_version(DeviceExchange& ex, uint8_t address, IDeviceView& view) {
    const uint8_t code = ex.read(address, fn::read_input_regs, reg::version, kVersionRegisters);
    view.version_read(text_if(ex, code));
    return code;
}

bool full_query(DeviceExchange& ex, uint8_t address, IDeviceView& view) {
    bool all = read_switches(ex, address, view) == rc::ok;
    // The read stands left of && so that it runs even after a failure; with all first, one failed
    // group would skip the remaining ones.
    all = read_indicator(ex, address, view) == rc::ok && all;
    all = read_keys(ex, address, view) == rc::ok && all;
    all = read_settings(ex, address, view) == rc::ok && all;
    all = read_measurement(ex, address, view) == rc::ok && all;
    // Called on success and failure alike, once the last group is done.
    view.full_query_ended(all);
    return all;
}
