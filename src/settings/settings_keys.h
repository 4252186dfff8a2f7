#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// The keys of the settings file, in the order a save writes them. Names are
// UTF-8 here and Windows-1251 in the file.

inline constexpr const char* section_link = "связь";
inline constexpr const char* section_timeouts = "таймауты";
inline constexpr const char* section_device = "к_настройки";
// Read only: the device paths that the port names stand for. The program
// never writes this section; the user adds it by hand when the ports are not
// /dev/ttyUSB0 and /dev/ttyUSB1.
inline constexpr const char* section_ports = "порты";
inline constexpr const char* key_com1 = "COM1";
// The user's names for the devices, "адрес=название"; written one line at a
// time as the user names a device.
inline constexpr const char* section_devices = "приборы";
inline constexpr const char* key_com2 = "COM2";

enum class SettingKey : std::size_t {
    port, nomer, skorost, paritet, stopbit, period_opros,  // "связь"
    v_pakete, pauza,                                       // "таймауты"
    soprotivlenie, stupenei, porog_stupenei,               // "к_настройки"
    rit, rttm, rttc, wttm, wttc,                           // "таймауты"
    count
};

struct SettingKeyRow {
    const char* section;
    const char* key;
    int64_t missing;  // the value when the key is missing or not a whole number
};

inline constexpr std::array<SettingKeyRow, static_cast<std::size_t>(SettingKey::count)> setting_keys = {{
    {section_link, "ПОРТ", 1},
    {section_link, "НОМЕР", 1},
    {section_link, "СКОРОСТЬ", 9600},
    {section_link, "ПАРИТЕТ", 0},
    {section_link, "СТОПБИТ", 1},
    {section_link, "ПЕРИОД ОПРОСА", 2},
    {section_timeouts, "В ПАКЕТЕ", 2},
    {section_timeouts, "ПАУЗА", 5},
    {section_device, "СОПРОТИВЛЕНИЕ", 6},
    {section_device, "СТУПЕНЕЙ", 10},
    {section_device, "ПОРОГ СТУПЕНЕЙ", 9},
    // The leading blank is part of these names as written; a reader finds
    // them with or without it.
    {section_timeouts, " RIT", 30},
    {section_timeouts, " RTTM", 5},
    {section_timeouts, " RTTC", 225},
    {section_timeouts, " WTTM", 0},
    {section_timeouts, " WTTC", 0},
}};

// A save at close writes the link part, keys up to this one; the full save
// writes them all.
inline constexpr std::size_t link_part_key_count = static_cast<std::size_t>(SettingKey::pauza) + 1;

inline const SettingKeyRow& setting_key(SettingKey key) { return setting_keys[static_cast<std::size_t>(key)]; }
