/*
 * Turns the text of one device option into a filled DeviceConfig, or into a message saying what is
 * wrong. parse_device_items resets the device, cuts the text at its commas and hands each item to
 * apply_item, which picks a raw register, a named field or an entry of the option table. Helpers
 * report errors as the rest of a sentence, and the key is put in front at the end, as in "skip
 * needs a number from 1". Parsing stops at the first error, with the items before it already
 * applied to the device.
 */
#include "device_items.h"

#include <array>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "register_fields.h"

namespace {

// has_value tells "silent" from "silent=": both leave value empty, but only the second has an
// equals sign.
struct Item {
    std::string key;
    std::string value;
    bool has_value = false;
};

// Only the first '=' separates, so "name=A=B" gives the value "A=B". Two commas in a row give an
// item with an empty key, which the caller rejects; empty text gives no items at all.
std::vector<Item> split_items(const std::string& items_text) {
    std::vector<Item> items;
    std::stringstream in(items_text);
    std::string part;
    while (std::getline(in, part, ',')) {
        Item item;
        const auto eq = part.find('=');
        item.key = part.substr(0, eq);
        if (eq != std::string::npos) {
            item.value = part.substr(eq + 1);
            item.has_value = true;
        }
        items.push_back(item);
    }
    return items;
}

// "N" or "N:SUFFIX"
void split_colon(const std::string& text, std::string& head, std::string& tail) {
    const auto colon = text.find(':');
    head = text.substr(0, colon);
    tail = colon == std::string::npos ? std::string() : text.substr(colon + 1);
}

// The value is checked while still 32 bits wide, so 256 is an error and does not wrap to 0. On
// error out keeps its old value.
std::string parse_byte(const std::string& text, uint8_t& out) {
    uint32_t v = 0;
    if (!parse_uint(text, v) || v > 255) return "needs a number 0..255";
    out = static_cast<uint8_t>(v);
    return {};
}

// Callers pass min = 1 where a stored 0 means the fault is off, so an option that is given cannot
// leave its fault off.
std::string parse_count(const std::string& text, unsigned& out, unsigned min) {
    uint32_t v = 0;
    if (!parse_uint(text, v) || v < min || v > 1000000) return "needs a number from " + std::to_string(min);
    out = v;
    return {};
}

// hr:ADDR=VALUE or ir:ADDR=VALUE; a register the map lacks is added to it.
std::string set_raw_register(DeviceConfig& device, const Item& item) {
    // apply_item has already matched "hr:" or "ir:", so the first letter is enough to choose the
    // bank and substr(3) cannot run past the end of the key.
    auto& bank = item.key[0] == 'h' ? device.holding : device.input;
    uint32_t address = 0;
    uint32_t value = 0;
    if (!parse_uint(item.key.substr(3), address) || address > 0xFFFF) return "needs a register address 0..0xFFFF";
    if (!item.has_value || !parse_uint(item.value, value) || value > 0xFFFF) return "needs a value 0..0xFFFF";
    // These four have their own keys, and the check for a required address looks for the key addr.
    // Only the holding bank is barred; the same addresses in the input bank are accepted.
    if (item.key[0] == 'h' && address >= 0x0800 && address <= 0x0803)
        return "is an interface register: use addr=, baud=, parity=, stop=";
    bank[static_cast<uint16_t>(address)] = static_cast<uint16_t>(value);
    return {};
}

using Handler = std::function<std::string(DeviceConfig&, const Item&)>;

// Takes a pointer to member, so one function serves each plain on/off fault; the lambda copies the
// pointer and can outlive this call.
Handler set_flag(bool Faults::*member) {
    return [member](DeviceConfig& d, const Item&) {
        d.faults.*member = true;
        return std::string();
    };
}

Handler set_echo(Faults::Echo echo) {
    return [echo](DeviceConfig& d, const Item&) {
        d.faults.echo = echo;
        return std::string();
    };
}

// takes_value lets apply_item reject a missing or unwanted value before handle runs, so handlers
// need not look at has_value.
struct OptionHandler {
    const char* key;
    bool takes_value;
    Handler handle;
};

// Built once, on the first call. The array size must equal the number of entries: too small does
// not compile, too large leaves entries with a null key, which apply_item would compare with a
// string.
const std::array<OptionHandler, 16>& option_handlers() {
    static const std::array<OptionHandler, 16> handlers = {{
        {"coils", true, [](DeviceConfig& d, const Item& i) { return parse_byte(i.value, d.coils); }},
        {"inputs", true,
         [](DeviceConfig& d, const Item& i) {
             const auto err = parse_byte(i.value, d.inputs);
             // Four inputs fill bits 0..3, hence 15 as the upper limit after the byte check.
             return !err.empty() ? err : d.inputs > 15 ? std::string("needs a number 0..15") : std::string();
         }},
        {"turnaround", true,
         [](DeviceConfig& d, const Item& i) {
             double ms = 0;
             if (!parse_real(i.value, ms) || ms < 0 || ms > 10000) return std::string("needs milliseconds 0..10000");
             d.turnaround_ms = ms;
             return std::string();
         }},
        {"silent", false, set_flag(&Faults::silent)},
        {"stray", true,
         [](DeviceConfig& d, const Item& i) {
             std::string count, byte;
             split_colon(i.value, count, byte);
             // "stray=3:0xFF" gives count 3 and byte 0xFF; "stray=3" leaves the byte at its
             // default.
             auto err = parse_count(count, d.faults.stray_count, 1);
             if (err.empty() && !byte.empty()) err = parse_byte(byte, d.faults.stray_byte);
             return err;
         }},
        {"bad_crc", false, set_flag(&Faults::bad_crc)},
        {"exception", true,
         [](DeviceConfig& d, const Item& i) {
             std::string code, when;
             split_colon(i.value, code, when);
             uint8_t c = 0;
             auto err = parse_byte(code, c);
             if (!err.empty()) return err;
             // The suffix is checked before the fault is stored. "10:once" stores code 10 with
             // exception_once true; "10" and "10:always" both store it false.
             if (when != "" && when != "once" && when != "always") return std::string("takes :once or :always");
             d.faults.exception = c;
             d.faults.exception_once = when == "once";
             return std::string();
         }},
        {"reply_addr", true,
         [](DeviceConfig& d, const Item& i) {
             uint8_t a = 0;
             const auto err = parse_byte(i.value, a);
             if (err.empty()) d.faults.reply_address = a;
             return err;
         }},
        {"report_addr", true,
         [](DeviceConfig& d, const Item& i) {
             uint32_t v = 0;
             if (!parse_uint(i.value, v) || v > 0xFFFF) return std::string("needs a number 0..65535");
             d.faults.reported_address = static_cast<uint16_t>(v);
             return std::string();
         }},
        {"short", true, [](DeviceConfig& d, const Item& i) { return parse_count(i.value, d.faults.short_from, 1); }},
        {"bad_echo", false, set_echo(Faults::Echo::wrong_start)},
        {"bad_echo_count", false, set_echo(Faults::Echo::wrong_count)},
        {"truncate", true,
         [](DeviceConfig& d, const Item& i) {
             unsigned n = 0;
             const auto err = parse_count(i.value, n, 0);
             // 0 is allowed here because the optional, not the number, says whether the fault is
             // on; truncate=0 cuts the whole reply away.
             if (err.empty()) d.faults.truncate = n;
             return err;
         }},
        {"skip", true, [](DeviceConfig& d, const Item& i) { return parse_count(i.value, d.faults.skip_first, 1); }},
        {"only", true, [](DeviceConfig& d, const Item& i) { return parse_count(i.value, d.faults.answer_only, 1); }},
        {"quiet_after", true,
         [](DeviceConfig& d, const Item& i) { return parse_count(i.value, d.faults.quiet_after, 1); }},
    }};
    return handlers;
}

// Returns an empty string on success. The prefixes are tried first, then the named fields, then
// the option table, so a named field would hide an option with the same key.
std::string apply_item(DeviceConfig& device, const Item& item) {
    if (item.key.rfind("hr:", 0) == 0 || item.key.rfind("ir:", 0) == 0) return set_raw_register(device, item);
    if (const auto* field = find_named_field(item.key)) {
        if (!item.has_value) return "needs a value";
        return assign_field(device, *field, item.value);
    }
    for (const auto& h : option_handlers()) {
        if (item.key != h.key) continue;
        if (h.takes_value != item.has_value) return h.takes_value ? "needs a value" : "takes no value";
        return h.handle(device, item);
    }
    return "is not a device option (see --help)";
}

}  // namespace

std::string parse_device_items(const std::string& items_text, DeviceConfig& device) {
    device = default_device();
    bool has_address = false;
    std::set<std::string> seen;
    for (const auto& item : split_items(items_text)) {
        if (item.key.empty()) return "empty item";
        // A second value would silently win over the first.
        if (!seen.insert(item.key).second) return item.key + " is given twice";
        // Items take effect in the order given, each on top of the defaults and of the items
        // before it.
        const auto err = apply_item(device, item);
        if (!err.empty()) return item.key + " " + err;
        has_address = has_address || item.key == "addr";
    }
    if (!has_address) return "addr= is required";
    return {};
}
