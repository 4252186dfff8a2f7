/*
 * Turns option texts into register contents by means of a table that gives each named value its
 * bank, address and encoding. assign_field picks the bank and the encoder for a field; values are
 * checked first and written afterwards, so a refused value leaves the registers as they were.
 * Writing creates a register that is not there yet, and default_device relies on this to build its
 * whole image from texts. Which registers exist matters later, because request_handler.cpp serves
 * the addresses present in these maps and refuses others.
 */
#include "register_fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "link/speed_table.h"
#include "codec/cp1251.h"
#include "protocol/register_map.h"

namespace {

// clang-format off
constexpr std::array<NamedField, 26> kFields = {{
    {"addr",        Bank::holding, reg::address,     Encoding::word, 1, 247},
    {"baud",        Bank::holding, reg::speed,       Encoding::speed},
    {"parity",      Bank::holding, reg::parity,      Encoding::word, 0, 2},
    {"stop",        Bank::holding, reg::stopbit,     Encoding::word, 1, 2},
    {"cal0",        Bank::holding, reg::cal0,        Encoding::u32_high_first},
    {"cal100",      Bank::holding, reg::cal100,      Encoding::u32_high_first},
    {"res",         Bank::holding, reg::res,         Encoding::word},
    {"kol_step",    Bank::holding, reg::kol_step,    Encoding::word},
    {"por_step",    Bank::holding, reg::por_step,    Encoding::word},
    {"light",       Bank::holding, reg::light,       Encoding::word},
    {"cal_enable",  Bank::holding, reg::cal_enable,  Encoding::word},
    {"v_ind",       Bank::holding, reg::v_ind,       Encoding::word},
    {"sum_res",     Bank::holding, reg::sum_res,     Encoding::word},
    {"proc_dopusk", Bank::holding, reg::proc_dopusk, Encoding::word},
    {"step",        Bank::input,   0x0010,           Encoding::word},
    {"izmproc",     Bank::input,   0x0011,           Encoding::float_little_endian},
    {"izmznach",    Bank::input,   0x0013,           Encoding::float_little_endian},
    {"izm_imp",     Bank::input,   0x0015,           Encoding::u32_high_first},
    {"proc",        Bank::input,   0x0017,           Encoding::float_high_first},
    {"te",          Bank::input,   0x0019,           Encoding::float_high_first},
    {"procw",       Bank::input,   0x001B,           Encoding::tenths},
    {"tew",         Bank::input,   0x001C,           Encoding::tenths},
    {"name",        Bank::input,   reg::name,        Encoding::text, 0, 6},
    {"version",     Bank::input,   reg::version,     Encoding::text, 0, 10},
    {"display",     Bank::input,   reg::display,     Encoding::text, 0, 8},
    {"ci",          Bank::input,   reg::ci,          Encoding::word},
}};

// The readings of a 10-step device of 6 ohm per step at 28.5 ohm: 47.5 %,
// step 4, the display showing the step. Calibration: 200 pulses per ohm.
constexpr std::array<std::pair<const char*, const char*>, 26> kDefaults = {{
    {"addr", "1"},        {"baud", "9600"},      {"parity", "0"},     {"stop", "1"},
    {"cal0", "12000"},    {"cal100", "212000"},  {"res", "6"},        {"kol_step", "10"},
    {"por_step", "9"},    {"light", "1"},        {"cal_enable", "1"}, {"v_ind", "3"},
    {"sum_res", "300"},   {"proc_dopusk", "5"},  {"step", "4"},       {"izmproc", "47.5"},
    {"izmznach", "28.5"}, {"izm_imp", "17700"},  {"proc", "47.5"},    {"te", "28.5"},
    {"procw", "47.5"},    {"tew", "28.5"},       {"name", "ТОРЕМ"},   {"version", "V1.02 2026"},
    {"display", "      4 "}, {"ci", "0"},
}};
// clang-format on

constexpr uint8_t kDefaultCoils = 0x11;   // key K1 closed, LED K1 lit
constexpr uint8_t kDefaultInputs = 0x0E;  // switch PR on, the others off

std::map<uint16_t, uint16_t>& bank_of(DeviceConfig& device, Bank bank) {
    return bank == Bank::holding ? device.holding : device.input;
}

uint16_t hi16(uint32_t v) { return static_cast<uint16_t>(v >> 16); }
uint16_t lo16(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
uint16_t swap_bytes(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

std::string store_text(std::map<uint16_t, uint16_t>& bank, const NamedField& field, const std::string& value) {
    // The codec puts '?' for what Windows-1251 cannot hold: refuse such texts
    // rather than show question marks the user did not write.
    std::string padded = utf8_to_cp1251(value);
    // Question marks of the user's own appear in both counts. Counting in the raw UTF-8 works
    // because no byte of a multi-byte character equals '?'.
    if (std::count(padded.begin(), padded.end(), '?') != std::count(value.begin(), value.end(), '?'))
        return "has a character that Windows-1251 cannot hold";
    // Measured after the conversion, so a Cyrillic letter counts as one character although UTF-8
    // spends two bytes on it.
    if (padded.size() > field.max) return "is longer than " + std::to_string(field.max) + " characters";
    // Spaces fill the field, so a shorter text also overwrites the tail of a longer one. ТОРЕМ in
    // 6 characters becomes D2 CE D0 C5 CC 20, stored as 0xD2CE, 0xD0C5, 0xCC20.
    padded.resize(field.max, ' ');
    // Two characters go into each register, so max has to be even or the last character would be
    // left out.
    for (unsigned i = 0; i < field.max / 2; ++i) {
        // The casts matter where char is signed: a code from 0x80 up would turn negative and spill
        // ones into the other byte.
        const auto high = static_cast<uint8_t>(padded[2 * i]);
        const auto low = static_cast<uint8_t>(padded[2 * i + 1]);
        bank[static_cast<uint16_t>(field.address + i)] = static_cast<uint16_t>(high << 8 | low);
    }
    return {};
}

std::string store_real(std::map<uint16_t, uint16_t>& bank, const NamedField& field, const std::string& value) {
    double real = 0;
    if (!parse_real(value, real)) return "is not a number";
    const auto a = field.address;
    const auto a1 = static_cast<uint16_t>(a + 1);
    if (field.encoding == Encoding::tenths) {
        const double tenths = std::round(real * 10.0);
        // The range is checked after rounding: 6553.54 gives 65535 and passes, 6553.56 gives 65536
        // and is refused.
        if (tenths < 0 || tenths > 65535) return "is out of 0..6553.5";
        bank[a] = static_cast<uint16_t>(tenths);
        return {};
    }
    // 47.5 is 0x423E0000 as a single. High word first that is 0x423E, 0x0000; in the other order
    // it is 0x0000, 0x3E42, which goes out as 00 00 3E 42.
    const auto bits = std::bit_cast<uint32_t>(static_cast<float>(real));
    if (field.encoding == Encoding::float_high_first) {
        bank[a] = hi16(bits);
        bank[a1] = lo16(bits);
    } else {
        // Least significant byte first on the wire: each register, sent high
        // byte first, carries its two bytes swapped.
        bank[a] = swap_bytes(lo16(bits));
        bank[a1] = swap_bytes(hi16(bits));
    }
    return {};
}

}  // namespace

bool parse_uint(const std::string& text, uint32_t& value) {
    // Decimal, or hexadecimal after 0x; a leading zero does not mean octal.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Ten digits hold the largest 32-bit value, 4294967295, and keep stoull below from overflowing
    // and throwing. Leading zeros count towards the ten.
    if (digits.empty() || digits.size() > 10) return false;
    for (const char c : digits) {
        const auto u = static_cast<unsigned char>(c);
        if (!(hex ? std::isxdigit(u) : std::isdigit(u))) return false;
    }
    const unsigned long long v = std::stoull(digits, nullptr, hex ? 16 : 10);
    if (v > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool parse_real(const std::string& text, double& value) {
    if (text.empty() || text[0] == ' ') return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // end stops at the first character that is not part of the number, so 47.5x fails here, and
    // isfinite turns away inf and nan, which strtod accepts. Unlike in parse_uint, a failure may
    // still have changed value.
    return errno == 0 && *end == '\0' && std::isfinite(value);
}

std::span<const NamedField> named_fields() { return kFields; }

const NamedField* find_named_field(const std::string& key) {
    const auto it = std::find_if(kFields.begin(), kFields.end(), [&](const NamedField& f) { return key == f.key; });
    // The pointer leads into the constant table, so it stays valid for the whole run; an unknown
    // key gives null.
    return it == kFields.end() ? nullptr : &*it;
}

std::string assign_field(DeviceConfig& device, const NamedField& field, const std::string& value) {
    auto& bank = bank_of(device, field.bank);
    uint32_t number = 0;
    switch (field.encoding) {
    case Encoding::text:
        return store_text(bank, field, value);
    case Encoding::float_high_first:
    case Encoding::float_little_endian:
    case Encoding::tenths:
        return store_real(bank, field, value);
    case Encoding::speed: {
        if (!parse_uint(value, number)) return "is not a number";
        const uint8_t code = speed_to_code(number);
        if (code == 0) return "is none of 4800, 9600, 19200, 38400, 57600, 115200";
        bank[field.address] = code;
        return {};
    }
    case Encoding::u32_high_first:
        if (!parse_uint(value, number)) return "is not a number";
        // 212000 is 0x00033C20, so the registers get 0x0003 and 0x3C20.
        bank[field.address] = hi16(number);
        bank[static_cast<uint16_t>(field.address + 1)] = lo16(number);
        return {};
    case Encoding::word:
        if (!parse_uint(value, number)) return "is not a number";
        // Both bounds are allowed. A max above 65535 in the table would let the cast below cut the
        // number.
        if (number < field.min || number > field.max)
            return "is out of " + std::to_string(field.min) + ".." + std::to_string(field.max);
        bank[field.address] = static_cast<uint16_t>(number);
        return {};
    }
    return "has no encoding";
}

DeviceConfig default_device() {
    DeviceConfig device;
    // Each key here must be in kFields, since the pointer is used unchecked, and each value must
    // suit its field, since a refusal would pass unnoticed and leave the register out.
    for (const auto& [key, value] : kDefaults) assign_field(device, *find_named_field(key), value);
    device.coils = kDefaultCoils;
    device.inputs = kDefaultInputs;
    return device;
}
