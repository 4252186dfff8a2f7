#pragma once
#include <atomic>

#include "link/platform_services.h"

// SIGINT and SIGTERM as a verb sees them. The handlers only count the
// signal and write a byte to a pipe; the verb's waits watch that pipe, so a
// signal shortens a wait at once. One instance at a time; the old handlers
// come back when it goes.
//
// A verb halts (sends nothing more, ends as soon as it can) on SIGTERM and
// on the interrupt that its kind of work counts as "at once": the first for
// a single read or write, the second for a search, whose first one only
// ends the loop after the current address.
class StopSignals {
public:
    explicit StopSignals(int interrupts_to_halt);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    int interrupts() const;
    bool terminated() const;
    bool halted() const { return terminated() || interrupts() >= interrupts_to_halt_; }
    // Any signal at all: a watch ends its readings on the first interrupt too.
    bool signalled() const { return terminated() || interrupts() > 0; }

    // Sleeps up to ms; returns early once the verb halts, or on any signal
    // when wake_on_any is set. True when the whole time passed.
    bool wait_ms(unsigned ms, bool wake_on_any = false);

    // Readable once a signal has come (until a wait drains it): another
    // thread's poll() watches it with its own descriptors.
    int wake_descriptor() const { return read_fd_; }

    // The exit status a signal gives: 143 after SIGTERM, 130 after SIGINT.
    int exit_status() const;

private:
    bool woken(bool wake_on_any) const { return wake_on_any ? signalled() : halted(); }

    int interrupts_to_halt_;
    int read_fd_ = -1;
};

// The link's pauses: they end early when the verb halts, so that SIGTERM is
// obeyed within the pause instead of after it.
class SignalSleep : public ISleep {
public:
    explicit SignalSleep(StopSignals& signals) : signals_(signals) {}
    void sleep_ms(unsigned ms) override { signals_.wait_ms(ms); }

private:
    StopSignals& signals_;
};

// The search keys the window takes from the keyboard: an interrupt is a
// press of Q (end after the current address), halting is a press of X
// (abandon from inside the probe).
class SignalKeys : public IKeyQuery {
public:
    explicit SignalKeys(StopSignals& signals) : signals_(signals) {}
    bool pressed_since_last_query(Key key) override;

private:
    StopSignals& signals_;
    int interrupts_seen_ = 0;
};
