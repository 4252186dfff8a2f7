#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "settings/device_labels.h"
#include "settings/ini_document.h"

// Section "приборы" of the settings file: one line per device, its address
// and its label ("12=насос 3, щит 2"). An address is decimal digits only,
// 1..247; an empty label is the same as no line. Blank and comment lines
// are left alone.

// The labels of the section. A line that is not a label (no '=', a key that
// is no address 1..247, an address that a line above already named) is
// skipped and told through `notice`, one line of text each; it stays in the
// file as it is.
DeviceLabels read_device_labels(const IniDocument& doc, const std::function<void(const std::string&)>& notice);

// Writes one device's label (UTF-8, as label_as_stored() gives it) into the
// section: the device's line takes the new text in place, a device without
// a line gets one at the end of the section. An empty label removes every
// line of that address, so that no later duplicate takes its place.
void write_device_label(IniDocument& doc, uint8_t address, std::string_view label);
