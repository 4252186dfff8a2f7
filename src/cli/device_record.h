#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/record.h"
#include "protocol/device_state.h"
#include "settings/device_labels.h"

// A device's values after a full query, under the verbs' JSON keys.
Record reading_record(const TDeviceState& dev, uint8_t address, uint32_t baud, const std::optional<std::string>& name,
                      const std::optional<std::string>& version, const std::string& display,
                      std::chrono::system_clock::time_point when);
// A device found by a search: address, speed, name, version (texts in
// Windows-1251 as read; empty when not read).
Record found_record(uint8_t address, uint32_t baud, const std::optional<std::string>& name,
                    const std::optional<std::string>& version);
// A device that did not answer, or whose reply failed its check.
Record failure_record(uint8_t address, uint8_t code, std::chrono::system_clock::time_point when);
// The user's name for the device as `label` after its address (empty when it
// has none). Only when the settings file names any device, so that a run's
// lines keep one set of keys and a file without names changes nothing.
void add_label(Record& record, const DeviceLabels& labels, uint8_t address);

// A result code's text without the blanks around it.
std::string code_text(unsigned code);
// The indication mode's name: percent, value, step; the number otherwise.
std::string mode_name(unsigned v_ind);
// The device's text in UTF-8 without the blanks and zero bytes that pad it.
std::string device_text(const std::string& cp1251);
