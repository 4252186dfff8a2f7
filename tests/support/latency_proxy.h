#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

// A TCP relay on a free loopback port that holds every chunk for a fixed
// delay in each direction before passing it on to 127.0.0.1:target_port:
// a gateway as far away as a network makes it. One client at a time; a
// client that leaves frees it for the next.
class LatencyProxy {
public:
    LatencyProxy(uint16_t target_port, std::chrono::milliseconds delay_each_way);
    ~LatencyProxy();
    LatencyProxy(const LatencyProxy&) = delete;
    LatencyProxy& operator=(const LatencyProxy&) = delete;

    uint16_t port() const { return port_; }

private:
    void run();

    uint16_t target_port_;
    std::chrono::milliseconds delay_;
    int listen_fd_ = -1;
    int wake_fds_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread thread_;
};
