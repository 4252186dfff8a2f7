#include "session/readings_row.h"

#include <charconv>
#include <cmath>

namespace {
// Never the C locale's separator: the window's program sets LC_NUMERIC from
// the user's environment, and a comma there would split the field. A value
// that is not a number reads "nan" whatever its sign bit.
std::string three_decimals(double value) {
    if (std::isnan(value)) return "nan";
    char text[400];  // the longest double in fixed notation with three decimals
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3).ptr;
    return std::string(text, end);
}

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}
}  // namespace

std::vector<std::string> readings_header() { return {"time", "address", "percent", "ohm", "step", "pulses", "R", "N", "U"}; }

std::string full_query_step_text(const TDeviceState& dev) {
    if (dev.step > 0) return std::to_string(dev.step);
    if (dev.res == 0) return "не вычисляется: R=0";
    const auto n = static_cast<long long>(std::trunc(dev.tew / dev.res + 1));
    return std::to_string(n) + "-" + std::to_string(n + 1);
}

std::vector<std::string> readings_row(const TDeviceState& dev, uint8_t address, const std::string& time) {
    return {time,
            std::to_string(address),
            three_decimals(as_single(dev.izmproc)),
            three_decimals(as_single(dev.izmznach)),
            full_query_step_text(dev),
            std::to_string(dev.izm_imp),
            std::to_string(dev.res),
            std::to_string(dev.kol_step),
            std::to_string(dev.por_step)};
}

std::vector<std::string> silent_readings_row(uint8_t address, const std::string& time) {
    std::vector<std::string> fields(readings_header().size());
    fields[0] = time;
    fields[1] = std::to_string(address);
    return fields;
}

std::string csv_line(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + csv_field(fields[i]);
    return line;
}
