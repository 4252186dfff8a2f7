#pragma once
#include <atomic>
#include <string>
#include <thread>

// Two pseudo-terminals joined back to back: what one side's program writes
// to its end, the other side's program reads from its own. Lets two programs
// that each open a serial device by path talk as over a null-modem cable.
class PtyBridge {
public:
    PtyBridge();
    ~PtyBridge();
    const std::string& path_a() const { return path_[0]; }
    const std::string& path_b() const { return path_[1]; }

private:
    void pump();
    int master_[2] = {-1, -1};
    int keep_slave_open_[2] = {-1, -1};
    std::string path_[2];
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
