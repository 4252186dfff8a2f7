#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

class DeviceLabels;
class QAction;
class QWidget;

// What the main window offers the windows hung on it (the overview, the
// trend) beyond what the pages use: places for their entries, what it tells
// as it goes, and what they may ask of it. They reach it through the
// context, never through the window's controls.
class IWindowPlaces {
public:
    enum class Menu { file, pages };

    virtual ~IWindowPlaces() = default;

    // The window they stand over, which owns their entries.
    virtual QWidget& main_window() = 0;
    // An entry in "файл" before its exit, or at the end of "НАСТРОЙКИ".
    virtual void add_menu_entry(QAction& entry, Menu menu) = 0;
    // A toolbar button before "справка"; a separator after it when asked.
    virtual void add_tool_button(QAction& button, bool separator_after) = 0;

    // Told after each full query whether every exchange succeeded, and of a
    // failure when a polling tick's or the activation's address read fails.
    virtual void set_query_outcome_listener(std::function<void(bool ok)> listener) = 0;
    // Told each new text of the device name in the top row.
    virtual void set_device_name_listener(std::function<void(const QString& name)> listener) = 0;

    // The user's names for the devices: null until the settings holder is
    // attached; saving one is false when the settings file was not written.
    virtual const DeviceLabels* device_labels() const = 0;
    virtual bool save_device_label(uint8_t address, const std::string& label) = 0;

    // The polling cycle: a second of its period on its timer; the timer
    // held (true when it was running) and started again.
    virtual int polling_second_ms() const = 0;
    virtual bool hold_polling() = 0;
    virtual void resume_polling() = 0;
    // Makes the device at `address`, answering at `baud`, the current one
    // and reads it on the readings page, as a search leaves a device it found.
    virtual void make_current(uint8_t address, uint32_t baud) = 0;
};
