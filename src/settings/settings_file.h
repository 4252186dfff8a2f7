#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "link/link_settings.h"
#include "link/serial_port.h"
#include "protocol/device_state.h"
#include "settings/device_labels.h"
#include "settings/ini_document.h"
#include "settings/settings_keys.h"

// The main window's drop-down selections that loading sets. Selecting here
// runs no change handling. An index is always one the list has, or -1 for
// none (a port number other than 1 or 2, speed code 0, a parity or stop-bit
// value the list does not offer).
class ILinkSelections {
public:
    virtual ~ILinkSelections() = default;
    virtual void select_port(int index) = 0;     // CBport: 0 "COM1", 1 "COM2"
    virtual void select_speed(int index) = 0;    // CBscor: speed code - 1
    virtual void select_parity(int index) = 0;   // CBparity: parity code
    virtual void select_stopbit(int index) = 0;  // CBstopbit: stop bits - 1
};

// For readers of the file that have no window to select in.
class NoLinkSelections : public ILinkSelections {
public:
    void select_port(int) override {}
    void select_speed(int) override {}
    void select_parity(int) override {}
    void select_stopbit(int) override {}
};

// The tool's own settings file (the settings holder TFMsetup): an INI file in
// Windows-1251 with the sections "связь", "таймауты" and "к_настройки", a
// section "порты" that the user may add and the program only reads, and a
// section "приборы" of the user's names for the devices, which it holds.
//
// The file's lines are kept in memory; a save first takes the file afresh
// from disk (so hand edits made during the run survive), writes its keys into
// it and replaces the file atomically. Keys it does not write, unknown
// sections, comments and odd lines stay byte for byte.
class SettingsFile {
public:
    SettingsFile(std::string path, TLinkSettings& link, TDeviceState& dev, ILinkSelections& selections);

    // The settings holder's creation. A file that exists is read: "ПОРТ",
    // then load_settings(). A file that does not exist is created, with its
    // directory, by a full save of the current (creation) values, and nothing
    // is loaded. False when the file could neither be read nor created; the
    // current values then stand and last_error() tells why. A file that
    // exists but cannot be read is left alone.
    bool open_or_create();

    // Sets the link settings, the time-outs, R, N and U and the selections
    // from the file as last read (keys 2..16; "ПОРТ" is read by
    // open_or_create()). A missing key or a value that is not a whole number
    // gives the key's default; a number keeps the low bits its field holds.
    // A polling period index above 7 falls back to the default, 2 (5 s).
    void load_settings();

    // Writes keys 1..8 ("связь" and "В ПАКЕТЕ", "ПАУЗА"); with full also R, N,
    // U and 0 for the five time-out keys. False when the file could not be
    // read back or written; the file on disk is then as it was.
    bool save_settings(bool full);

    // Section "порты": what "COM1" and "COM2" open; defaults for a missing key
    // or an empty value.
    PortPaths port_paths() const;

    // The user's names for the devices, as the file was last read and as
    // save_device_label() has changed them since.
    const DeviceLabels& device_labels() const { return labels_; }
    // The lines of "приборы" the last read could not take, one text each.
    const std::vector<std::string>& device_label_notices() const { return label_notices_; }

    // Names a device at once (an empty label takes its name away): the
    // file is taken afresh from disk, the one line is written, the rest
    // stays byte for byte. False when the file could not be read back or
    // written; the file and the labels are then as they were.
    bool save_device_label(uint8_t address, std::string_view label);

    const std::string& path() const;

    // The errno of the last failed open_or_create() or save_settings().
    int last_error() const;

private:
    void load_port();
    void load_device_labels();
    // The file as it is on disk now, over the copy in memory when it has gone.
    bool reread(IniDocument& doc);
    bool replace_file(IniDocument&& doc);
    std::optional<std::string> raw_value(const char* section, const char* key) const;
    // The key's default when it is missing or not a whole number.
    int64_t read_number(SettingKey key) const;

    std::string path_;
    TLinkSettings& link_;
    TDeviceState& dev_;
    ILinkSelections& selections_;
    IniDocument doc_;
    DeviceLabels labels_;
    std::vector<std::string> label_notices_;
    int last_error_ = 0;
};
