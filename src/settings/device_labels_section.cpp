/*
 * Translates between the raw Windows-1251 lines of one INI section and the UTF-8 labels held by
 * address. Reading and writing both pass each line through classify(), so they agree on which
 * lines belong to an address. Reading fills a fresh DeviceLabels and reports the lines it skips;
 * writing first collects the key spellings of the address, then edits the document in memory
 * through them.
 */
#include "settings/device_labels_section.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "codec/cp1251.h"
#include "link/link_settings.h"
#include "settings/settings_keys.h"

namespace {

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The address a key names, or nothing. Digits only, so that "+12" and
// "1 2" are no address; leading zeros are allowed ("012" is 12).
std::optional<uint8_t> address_of(std::string_view key) {
    if (key.empty() || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto digits = key.find_first_not_of('0');
    // Counting the digits after the leading zeros keeps the sum below far from overflow: "0012"
    // has two and gives 12, "1000" has four and is refused, as is "000", which has none.
    if (digits == std::string_view::npos || key.size() - digits > 3) return std::nullopt;
    int number = 0;
    for (char c : key.substr(digits)) number = number * 10 + (c - '0');
    if (number < kLowestDeviceAddress || number > kHighestDeviceAddress) return std::nullopt;
    return static_cast<uint8_t>(number);
}

// One line of the section as read: a label line, a line to leave alone, or
// a line that is no label (with why).
struct SectionLine {
    enum class Kind { label, ignored, unreadable } kind = Kind::ignored;
    uint8_t address = 0;
    // Both views point into the line given to classify(), which must outlive them.
    std::string_view key;    // as written, blanks removed
    std::string_view value;  // blanks removed, Windows-1251
    const char* why = "";
};

SectionLine classify(std::string_view line) {
    const std::string_view text = trim(line);
    if (text.empty() || text.front() == ';') return {};
    // The first '=' splits the line, so "12=a=b" has the label "a=b".
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) return {SectionLine::Kind::unreadable, 0, {}, {}, "нет знака «=»"};
    const std::string_view key = trim(text.substr(0, eq));
    const auto address = address_of(key);
    if (!address) return {SectionLine::Kind::unreadable, 0, key, {}, "слева от «=» не адрес 1..247"};
    return {SectionLine::Kind::label, *address, key, trim(text.substr(eq + 1)), ""};
}

std::string quoted(std::string_view cp1251_line) { return "«" + cp1251_to_utf8(trim(cp1251_line)) + "»"; }

std::string section_name() { return utf8_to_cp1251(section_devices); }

}  // namespace

DeviceLabels read_device_labels(const IniDocument& doc, const std::function<void(const std::string&)>& notice) {
    DeviceLabels labels;
    std::set<uint8_t> named;
    const auto tell = [&](const std::string& line, const std::string& why) {
        if (notice)
            notice("файл настроек, раздел [" + std::string(section_devices) + "]: строка " + quoted(line) +
                   " пропущена: " + why);
    };
    for (const std::string& line : doc.section_lines(section_name())) {
        const SectionLine at = classify(line);
        if (at.kind == SectionLine::Kind::unreadable) {
            tell(line, at.why);
        } else if (at.kind == SectionLine::Kind::label) {
            // The labels alone can't show a repeat, since an empty one leaves no entry: after
            // "12=", a later "12=x" must still be skipped.
            if (!named.insert(at.address).second) {
                tell(line, "адрес " + std::to_string(at.address) + " уже назван выше");
                continue;
            }
            labels.set_label(at.address, cp1251_to_utf8(at.value));
        }
    }
    return labels;
}

void write_device_label(IniDocument& doc, uint8_t address, std::string_view label) {
    const std::string section = section_name();
    // The keys of the address as the file spells them, the first line's first.
    std::vector<std::string> keys;
    for (const std::string& line : doc.section_lines(section)) {
        const SectionLine at = classify(line);
        // The document finds keys by their text, not their number, so "12" and "012" are both
        // collected.
        if (at.kind == SectionLine::Kind::label && at.address == address &&
            std::find(keys.begin(), keys.end(), at.key) == keys.end())
            keys.emplace_back(at.key);
    }
    if (!label.empty()) {
        // The first spelling leads to the line that reading takes; a new line gets the plain
        // decimal address.
        doc.set_value(section, keys.empty() ? std::to_string(address) : keys.front(), utf8_to_cp1251(label));
        return;
    }
    // Each call removes one line, so it repeats until that spelling is gone.
    for (const std::string& key : keys)
        while (doc.remove_key(section, key)) {
        }
}
