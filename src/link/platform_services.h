#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "link/stop_signal.h"

// Platform services the core reaches through small interfaces, so the window
// supplies real ones and tests supply scripted ones.

class ISleep {
public:
    virtual ~ISleep() = default;
    virtual void sleep_ms(unsigned ms) = 0;
};

enum class Key { Q, X };

class IKeyQuery {
public:
    virtual ~IKeyQuery() = default;
    // True when the key was pressed since the previous query for it.
    virtual bool pressed_since_last_query(Key key) = 0;
};

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // Modal: returns when the user has closed it.
    virtual void show_message(const std::string& text) = 0;
};

// Monotonic time, to measure how long a device takes to answer.
class IClock {
public:
    virtual ~IClock() = default;
    virtual int64_t now_us() = 0;
};

class SteadyClock : public IClock {
public:
    int64_t now_us() override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

struct Platform {
    ISleep& sleep;
    IKeyQuery& keys;
    IMessageBox& messages;
    // Set when the program is to end: no request goes out after it. May be null.
    const StopSignal* stop = nullptr;
    // Null: the machine's steady clock.
    IClock* clock = nullptr;
};
