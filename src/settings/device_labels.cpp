/*
 * Keeps labels in a map in which an empty label and a missing entry are the same thing, and brings
 * typed text to its stored form.
 */
#include "settings/device_labels.h"

#include "codec/cp1251.h"

// The view points into the map's own string, so changing or removing that label invalidates it.
std::string_view DeviceLabels::label(uint8_t address) const {
    const auto at = labels_.find(address);
    return at == labels_.end() ? std::string_view() : std::string_view(at->second);
}

void DeviceLabels::set_label(uint8_t address, std::string label) {
    if (label.empty())
        labels_.erase(address);
    else
        labels_[address] = std::move(label);
}

std::string label_as_stored(std::string_view utf8) {
    std::string text(utf8);
    // Without the cast, UTF-8 bytes above 0x7F would be negative where char is signed and turn
    // into blanks.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    return cp1251_to_utf8(utf8_to_cp1251(text));
}

std::string label_or(const DeviceLabels& labels, uint8_t address, std::string_view fallback) {
    const std::string_view label = labels.label(address);
    return std::string(label.empty() ? fallback : label);
}
