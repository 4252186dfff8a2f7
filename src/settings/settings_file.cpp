#include "settings/settings_file.h"

#include <array>
#include <cerrno>

#include "link/speed_table.h"
#include "codec/cp1251.h"
#include "settings/device_labels_section.h"
#include "settings/file_io.h"
#include "settings/settings_keys.h"
#include "settings/whole_number.h"

namespace {

// Entries of the main window's lists, for telling a valid index from none.
constexpr int port_entries = 2;
constexpr int speed_entries = 6;
constexpr int parity_entries = 3;
constexpr int stopbit_entries = 2;

constexpr uint8_t period_index_missing = 2;

int entry_or_none(int index, int entries) { return index >= 0 && index < entries ? index : -1; }

// The low bits of a whole number that fit the field (two's complement for
// negative numbers).
template <typename Field>
Field low_bits(int64_t value) {
    return static_cast<Field>(static_cast<uint64_t>(value));
}

// A file that is not there yet (ENOTDIR: a part of its directory is not a
// directory either, which the creation then reports).
bool is_missing(int err) { return err == ENOENT || err == ENOTDIR; }

}  // namespace

SettingsFile::SettingsFile(std::string path, TLinkSettings& link, TDeviceState& dev, ILinkSelections& selections)
    : path_(std::move(path)), link_(link), dev_(dev), selections_(selections) {}

const std::string& SettingsFile::path() const { return path_; }

int SettingsFile::last_error() const { return last_error_; }

std::optional<std::string> SettingsFile::raw_value(const char* section, const char* key) const {
    return doc_.value(utf8_to_cp1251(section), utf8_to_cp1251(key));
}

bool SettingsFile::open_or_create() {
    std::string bytes;
    const int err = read_whole_file(path_, bytes);
    if (err == 0) {
        doc_.parse(bytes);
        load_port();
        load_settings();
        load_device_labels();
        return true;
    }
    if (!is_missing(err)) {
        last_error_ = err;
        return false;
    }
    if (const int dir_err = make_directories(parent_directory(path_))) {
        last_error_ = dir_err;
        return false;
    }
    return save_settings(true);
}

int64_t SettingsFile::read_number(SettingKey key) const {
    const auto& row = setting_key(key);
    if (const auto text = raw_value(row.section, row.key)) {
        if (const auto number = parse_whole_number(*text)) return *number;
    }
    return row.missing;
}

void SettingsFile::load_port() {
    const int64_t port = read_number(SettingKey::port);
    link_.Com_port = port == 2 ? "COM2" : "COM1";
    selections_.select_port(port >= 1 && port <= port_entries ? static_cast<int>(port) - 1 : -1);
}

void SettingsFile::load_settings() {
    const auto read = [this](SettingKey key) { return read_number(key); };

    // A number that is no device address (0 would be the broadcast that every
    // device obeys) loads as the key's default, as a missing key does.
    const int64_t nomer = read(SettingKey::nomer);
    link_.sysnum = low_bits<uint8_t>(nomer >= kLowestDeviceAddress && nomer <= kHighestDeviceAddress
                                         ? nomer
                                         : setting_key(SettingKey::nomer).missing);
    link_.baud = low_bits<uint32_t>(read(SettingKey::skorost));
    link_.parity = low_bits<uint8_t>(read(SettingKey::paritet));
    link_.stopbit = low_bits<uint8_t>(read(SettingKey::stopbit));
    link_.period_index = low_bits<uint8_t>(read(SettingKey::period_opros));

    link_.tout_bytes = low_bits<uint8_t>(read(SettingKey::v_pakete));
    link_.tout_pause = low_bits<uint8_t>(read(SettingKey::pauza));
    link_.RIT = low_bits<uint16_t>(read(SettingKey::rit));
    link_.RTTM = low_bits<uint16_t>(read(SettingKey::rttm));
    link_.RTTC = low_bits<uint16_t>(read(SettingKey::rttc));
    link_.WTTM = low_bits<uint16_t>(read(SettingKey::wttm));
    link_.WTTC = low_bits<uint16_t>(read(SettingKey::wttc));

    selections_.select_speed(entry_or_none(link_.scor() - 1, speed_entries));
    selections_.select_parity(entry_or_none(link_.parity, parity_entries));
    selections_.select_stopbit(entry_or_none(link_.stopbit - 1, stopbit_entries));

    // An index the period table has no entry for is as good as a missing key.
    if (link_.period_index >= period_table.size()) link_.period_index = period_index_missing;
    link_.period = period_table[link_.period_index];

    dev_.res = low_bits<uint8_t>(read(SettingKey::soprotivlenie));
    dev_.kol_step = low_bits<uint8_t>(read(SettingKey::stupenei));
    dev_.por_step = low_bits<uint8_t>(read(SettingKey::porog_stupenei));
}

void SettingsFile::load_device_labels() {
    label_notices_.clear();
    labels_ = read_device_labels(doc_, [this](const std::string& text) { label_notices_.push_back(text); });
}

bool SettingsFile::reread(IniDocument& doc) {
    // The file as it is now, so that whatever was added to it by hand since
    // it was read stays; a file that has gone is rebuilt from the copy in memory.
    doc = doc_;
    std::string bytes;
    if (const int err = read_whole_file(path_, bytes); err == 0) {
        doc.parse(bytes);
    } else if (!is_missing(err)) {
        last_error_ = err;
        return false;
    }
    return true;
}

bool SettingsFile::replace_file(IniDocument&& doc) {
    if (const int err = write_file_atomically(path_, doc.text())) {
        last_error_ = err;
        return false;
    }
    doc_ = std::move(doc);
    return true;
}

bool SettingsFile::save_device_label(uint8_t address, std::string_view label) {
    const std::string stored = label_as_stored(label);
    IniDocument doc;
    if (!reread(doc)) return false;
    write_device_label(doc, address, stored);
    if (!replace_file(std::move(doc))) return false;
    labels_.set_label(address, stored);
    return true;
}

bool SettingsFile::save_settings(bool full) {
    IniDocument doc;
    if (!reread(doc)) return false;

    // In the order of setting_keys; the time-out keys of a full save are 0.
    const std::array<int64_t, setting_keys.size()> values = {
        link_.Com_port == "COM2" ? 2 : 1, link_.sysnum, link_.baud, link_.parity, link_.stopbit,
        link_.period_index, link_.tout_bytes, link_.tout_pause,
        dev_.res, dev_.kol_step, dev_.por_step,
        0, 0, 0, 0, 0,
    };
    const std::size_t count = full ? setting_keys.size() : link_part_key_count;
    for (std::size_t i = 0; i < count; ++i)
        doc.set_value(utf8_to_cp1251(setting_keys[i].section), utf8_to_cp1251(setting_keys[i].key),
                      std::to_string(values[i]));
    return replace_file(std::move(doc));
}

PortPaths SettingsFile::port_paths() const {
    PortPaths paths;
    const auto take = [this](const char* key, std::string& path) {
        const auto value = raw_value(section_ports, key);
        if (value && !value->empty()) path = cp1251_to_utf8(*value);
    };
    take(key_com1, paths.com1);
    take(key_com2, paths.com2);
    return paths;
}
