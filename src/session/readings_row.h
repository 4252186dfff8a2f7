#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/device_state.h"

// The readings of one full query as the readings files keep them (the
// window's --csv, the overview's and the trend's files, torem watch): time,
// address, percent, ohms, step, pulses, R, N, U. Decimal points whatever
// the locale, numbers without padding, the step as the readings page
// shows it after a full query.
std::vector<std::string> readings_header();
std::vector<std::string> readings_row(const TDeviceState& dev, uint8_t address, const std::string& time);
// A device that did not answer: its time and address, the rest empty.
std::vector<std::string> silent_readings_row(uint8_t address, const std::string& time);

// The step, or the two steps the position lies between (counted from 1),
// or a note when R is 0.
std::string full_query_step_text(const TDeviceState& dev);

// The fields joined by commas, a field quoted when it holds a comma, a
// quote or a line break.
std::string csv_line(const std::vector<std::string>& fields);
