#pragma once
#include <string>
#include <vector>

#include "link/platform_services.h"
#include "link/posix_sleep.h"

// Real sleeps, no key ever pressed, messages recorded: the core as a program
// without a window runs it.
struct NoKeys : IKeyQuery {
    bool pressed_since_last_query(Key) override { return false; }
};
struct RecordedMessages : IMessageBox {
    void show_message(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};
struct RealPlatform {
    PosixSleep sleep;
    NoKeys keys;
    RecordedMessages messages;
    Platform platform(const StopSignal* stop = nullptr) { return Platform{sleep, keys, messages, stop}; }
};
