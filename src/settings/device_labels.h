#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// The names the user gives the devices of the line ("насос 3, щит 2"), by
// address 1..247, in UTF-8. A device without one has the empty label.
class DeviceLabels {
public:
    // The device's label, empty when it has none.
    std::string_view label(uint8_t address) const;
    // An empty label removes the device's entry.
    void set_label(uint8_t address, std::string label);

    const std::map<uint8_t, std::string>& all() const { return labels_; }
    bool empty() const { return labels_.empty(); }

private:
    std::map<uint8_t, std::string> labels_;
};

// The label as the settings file keeps it: control characters (a pasted
// line break would end the line in the file) become blanks, the blanks
// around it go, as the file's reader drops them, and a character without a
// Windows-1251 form becomes '?', as it will read back.
std::string label_as_stored(std::string_view utf8);

// The plain lookup for other outputs (a broker's device name): the label,
// or `fallback` when the device has none.
std::string label_or(const DeviceLabels& labels, uint8_t address, std::string_view fallback);
