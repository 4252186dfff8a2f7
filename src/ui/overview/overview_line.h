#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "protocol/core.h"
#include "session/session_observer.h"
#include "session/speed_memory.h"
#include "settings/device_labels.h"

class QWidget;

// What the line overview borrows from the main window: the one core (link
// settings, device state, link and master), the per-address speed memory,
// the window's way of running an exchange alone, and the monitor that shows
// each exchange. Everything is passed in, so the overview owns no state of
// the line.
struct OverviewLine {
    Core& core;
    const AdrScor& adr_scor;
    // Runs the body as the window runs its own handlers: alone on the line,
    // user input held back. False when another operation holds the line and
    // the body did not run.
    std::function<bool(const std::function<void()>& body)> run_exclusive;
    ISessionObserver& observer;
};

// The rest of what the overview window needs from the main window.
struct OverviewHooks {
    QWidget* main_window = nullptr;  // the window the overview stands over
    int polling_second_ms = 1000;    // one second of the polling period
    // Stops the main window's polling timer; true when it was running.
    std::function<bool()> hold_polling;
    std::function<void()> resume_polling;
    // Makes the device at `address` answering at `baud` the current one and
    // reads it on the readings page, as if the user had chosen it.
    std::function<void(uint8_t address, uint32_t baud)> make_current;
    // Adds a line to the main window's information list.
    std::function<void(const QString& text)> info;
    // The user's names for the devices, and how a new one is saved (false:
    // not saved). Without them the name column is empty and not editable.
    const DeviceLabels* labels = nullptr;
    std::function<bool(uint8_t address, const std::string& label)> save_label;
};
