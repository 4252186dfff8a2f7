#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/platform_services.h"

// Virtual time shared by the fake port and the fake sleep, in microseconds.
struct FakeClock {
    int64_t now_us = 0;
    double now_ms() const { return static_cast<double>(now_us) / 1000.0; }
};

// The virtual time as the link's clock sees it.
class VirtualClock : public IClock {
public:
    explicit VirtualClock(FakeClock& clock) : clock_(clock) {}
    int64_t now_us() override { return clock_.now_us; }

private:
    FakeClock& clock_;
};

class FakeSleep : public ISleep {
public:
    explicit FakeSleep(FakeClock& clock) : clock_(clock) {}
    void sleep_ms(unsigned ms) override {
        sleeps.push_back(ms);
        clock_.now_us += int64_t{ms} * 1000;
    }
    std::vector<unsigned> sleeps;

private:
    FakeClock& clock_;
};

// Key presses are scripted per query: the test says on which query of X the
// key counts as pressed.
class ScriptedKeys : public IKeyQuery {
public:
    bool pressed_since_last_query(Key key) override {
        ++queries[key == Key::X];
        return on_query && on_query(key, queries[key == Key::X]);
    }
    std::function<bool(Key, int)> on_query;  // (key, n-th query of that key)
    int queries[2] = {0, 0};
};

class RecordingMessages : public IMessageBox {
public:
    void show_message(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

struct FakePlatform {
    FakeClock clock;
    FakeSleep sleep{clock};
    ScriptedKeys keys;
    RecordingMessages messages;
    VirtualClock virtual_clock{clock};
    Platform platform() { return Platform{sleep, keys, messages, nullptr, &virtual_clock}; }
};
