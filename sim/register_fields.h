#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "device_config.h"

// The device's named values, where each sits in the register map and how it
// is encoded there. Device options set them by name, and the default image
// of a device is a list of such assignments.
enum class Bank { holding, input };

enum class Encoding {
    word,                 // one register, min..max
    speed,                // bit/s in the option, speed code 1..6 in the register
    u32_high_first,       // two registers, high word first
    float_high_first,     // IEEE single, high word first, each word high byte first
    float_little_endian,  // IEEE single, bytes least significant first on the wire
    tenths,               // one register holding value x 10
    text,                 // Windows-1251, two characters per register, high byte first
};

struct NamedField {
    const char* key;
    Bank bank;
    uint16_t address;
    Encoding encoding;
    uint32_t min = 0;      // word only
    uint32_t max = 65535;  // word only; for text: the number of characters
};

std::span<const NamedField> named_fields();
const NamedField* find_named_field(const std::string& key);

// Stores value (option text, UTF-8 for texts) into the device's registers.
// Returns an empty string, or what is wrong with the value.
std::string assign_field(DeviceConfig& device, const NamedField& field, const std::string& value);

// A device with every register of the map at its default reading.
DeviceConfig default_device();

// Number parsing shared by the option parsers: decimal or 0x-hexadecimal,
// the whole text must be the number.
bool parse_uint(const std::string& text, uint32_t& value);
bool parse_real(const std::string& text, double& value);
