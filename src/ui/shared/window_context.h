#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "desktop/busy_input_guard.h"
#include "protocol/core.h"
#include "session/device_exchange.h"
#include "session/speed_memory.h"
#include "shared/window_places.h"

class PacketMonitor;

// What the page controllers, the searches, the polling cycle and the windows
// hung on the main window (the overview, the trend) share, handed in by the
// main window: they reach the core, the monitor, one another's turn at the
// line and the window's places through it, never through the window.
struct WindowContext {
    Core& core;
    AdrScor& adr_scor;
    ISleep& sleep;
    IMessageBox& messages;
    BusyInputGuard& guard;
    PacketMonitor& monitor;
    DeviceExchange& exchange;
    IWindowPlaces& places;
    // The address the window works with: every operation of a page goes there.
    uint8_t device() const { return core.settings.sysnum; }
    // A handler that talks to the device runs alone, with the user's input
    // held back; one that comes meanwhile is dropped (false: it did not run).
    std::function<bool(const std::function<void()>&)> run_exclusive;

    // A handler set off by a change the program made runs inside the one in
    // progress; one set off by the user runs alone.
    void run_or_join(const std::function<void()>& body) const {
        if (guard.busy())
            body();
        else
            run_exclusive(body);
    }
    // A handler for a control's signal that runs alone.
    std::function<void()> exclusive(std::function<void()> body) const {
        return [run = run_exclusive, body = std::move(body)] { run(body); };
    }
};
