/*
 * Builds the records the verbs give out for one device: a full reading, a device found by a
 * search, or a failure. Each builder lists its fields in a fixed order, and the small helpers turn
 * raw state into words such as a mode name or a lamp state. Text from a device is converted from
 * Windows-1251 to UTF-8 on the way in. add_label is a separate step, run on a record that is
 * already built.
 */
#include "cli/device_record.h"

#include <algorithm>

#include "protocol/result_codes.h"
#include "session/readings_row.h"
#include "codec/cp1251.h"

std::string mode_name(unsigned v_ind) {
    switch (v_ind) {
        case 1: return "percent";
        case 2: return "value";
        case 3: return "step";
        default: return std::to_string(v_ind);
    }
}

std::string code_text(unsigned code) {
    const std::string text = result_text(code);
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    // Text of blanks alone leaves first at npos, which substr would answer with an exception, so
    // it becomes an empty string here. With two blanks, three letters and a blank, first is 2 and
    // last is 4, so 3 characters are kept.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::string device_text(const std::string& cp1251) {
    // Trimming after the conversion is sound because a blank and a zero byte stay single bytes in
    // UTF-8 and never occur inside a longer character. Leading blanks are kept.
    std::string text = cp1251_to_utf8(cp1251);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

namespace {
// Counted in Windows-1251 bytes, one to a character, so the display is cut before it is converted:
// a Cyrillic letter takes two bytes in UTF-8.
constexpr std::size_t kDisplayCharacters = 8;  // four positions of two

// Blinking wins over on, so a lamp with on 0 and blinking 1 is still "blink".
const char* led_state(uint8_t on, uint8_t blinking) { return blinking ? "blink" : on ? "on" : "off"; }

// A text that was not read gives an empty value, so the key is present either way.
Field optional_text(const char* key, const std::optional<std::string>& text) {
    return text_field(key, text ? device_text(*text) : std::string());
}

// A step number, or the text of a position between steps.
Field step_field(const TDeviceState& dev) {
    // The value's type depends on the position: a number above 0, otherwise text. Whoever reads
    // "step" must take both.
    if (dev.step > 0) return integer_field("step", dev.step);
    return text_field("step", full_query_step_text(dev));
}
}  // namespace

Record reading_record(const TDeviceState& dev, uint8_t address, uint32_t baud, const std::optional<std::string>& name,
                      const std::optional<std::string>& version, const std::string& display,
                      std::chrono::system_clock::time_point when) {
    // The display keeps its padding blanks, unlike the name and version.
    return {integer_field("address", address),
            integer_field("speed", baud),
            optional_text("name", name),
            optional_text("version", version),
            real_field("percent", as_single(dev.izmproc)),
            real_field("value", as_single(dev.izmznach)),
            step_field(dev),
            integer_field("pulses", dev.izm_imp),
            integer_field("resistance", dev.res),
            integer_field("steps", dev.kol_step),
            integer_field("threshold", dev.por_step),
            integer_field("brightness", dev.light),
            text_field("mode", mode_name(dev.v_ind)),
            object_field("keys", {integer_field("K1", dev.key_K1), integer_field("K2", dev.key_K2)}),
            object_field("leds", {text_field("P", led_state(dev.led_P, dev.led_P_blink)),
                                  text_field("K1", led_state(dev.led_K1, 0)), text_field("K2", led_state(dev.led_K2, 0)),
                                  text_field("I", led_state(dev.led_I, dev.led_I_blink))}),
            object_field("switches", {integer_field("PR", dev.sw_PR), integer_field("ST", dev.sw_ST),
                                      integer_field("BL", dev.sw_BL), integer_field("Z", dev.sw_Z)}),
            text_field("display", cp1251_to_utf8(display.substr(0, kDisplayCharacters))),
            text_field("time", rfc3339(when))};
}

Record found_record(uint8_t address, uint32_t baud, const std::optional<std::string>& name,
                    const std::optional<std::string>& version) {
    return {integer_field("address", address), integer_field("speed", baud), optional_text("name", name),
            optional_text("version", version)};
}

void add_label(Record& record, const DeviceLabels& labels, uint8_t address) {
    if (labels.empty()) return;
    // Right after the address, wherever the record has it.
    const auto at = std::find_if(record.begin(), record.end(), [](const Field& f) { return f.key == "address"; });
    // A record of address and speed becomes address, label, speed; one without an address gets the
    // label in front. An existing label is not looked for, so a second call would add a second
    // one.
    record.insert(at == record.end() ? record.begin() : at + 1, text_field("label", std::string(labels.label(address))));
}

Record failure_record(uint8_t address, uint8_t code, std::chrono::system_clock::time_point when) {
    return {integer_field("address", address), text_field("time", rfc3339(when)), integer_field("code", code),
            text_field("text", code_text(code))};
}
