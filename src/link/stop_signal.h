#pragma once
#include <atomic>

// The program has been told to end (a termination signal). Once set it stays
// set: the link sends no further request and the network ports connect no
// more; a wait for a gateway (connect, name lookup, reply) has the
// descriptor in its poll and ends at once. request() is async-signal-safe,
// so a signal handler may call it directly.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void request() noexcept;
    bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }
    // Readable once requested; -1 when no descriptor could be made (the flag
    // alone then, seen when a wait ends).
    int fd() const { return fd_; }

private:
    std::atomic<bool> requested_{false};
    int fd_ = -1;
};

// For code that may run without one.
inline bool stop_requested(const StopSignal* stop) { return stop && stop->requested(); }
