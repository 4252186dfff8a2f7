#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>

// The search's progress on a terminal: one line redrawn in place with a bar,
// the address, the speed and the time left. Shows nothing when stderr is
// not a terminal.
class ScanProgress {
public:
    ScanProgress(std::FILE* err, unsigned total);
    ~ScanProgress();
    ScanProgress(const ScanProgress&) = delete;
    ScanProgress& operator=(const ScanProgress&) = delete;

    // done of total steps made, the last at this address and speed.
    void step(unsigned done, uint8_t address, uint32_t baud);
    // Clears the line so that a result can be printed.
    void clear();

private:
    std::FILE* err_;
    bool shown_;
    unsigned total_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
