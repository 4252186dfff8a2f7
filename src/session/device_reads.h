#pragma once
#include <cstdint>

class DeviceExchange;
class IDeviceView;

// The group reads of the readings page and the full query over them. Each
// read goes to the address given; a successful one is shown at once.
// Each returns the read's result code.
uint8_t read_switches(DeviceExchange& ex, uint8_t address, IDeviceView& view);
// The display contents, then the indication mode (two exchanges; the mode's
// code is returned when the display was read).
uint8_t read_indicator(DeviceExchange& ex, uint8_t address, IDeviceView& view);
uint8_t read_mode(DeviceExchange& ex, uint8_t address, IDeviceView& view);
uint8_t read_keys(DeviceExchange& ex, uint8_t address, IDeviceView& view);
uint8_t read_settings(DeviceExchange& ex, uint8_t address, IDeviceView& view);
uint8_t read_measurement(DeviceExchange& ex, uint8_t address, IDeviceView& view);
uint8_t read_name(DeviceExchange& ex, uint8_t address, IDeviceView& view);
uint8_t read_version(DeviceExchange& ex, uint8_t address, IDeviceView& view);

// Every group in this order: switches, display, mode, keys, settings,
// measurements; a failed read does not stop the next one. True when every
// read succeeded.
bool full_query(DeviceExchange& ex, uint8_t address, IDeviceView& view);
