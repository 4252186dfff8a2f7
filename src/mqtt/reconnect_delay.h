#pragma once
#include <algorithm>

// The wait before the next connection attempt: 1 s, doubling after each
// failed one up to 30 s, back to 1 s once a connection is accepted.
class ReconnectDelay {
public:
    unsigned next_seconds() {
        const unsigned now = seconds_;
        seconds_ = std::min(seconds_ * 2, kLongest);
        return now;
    }
    void reset() { seconds_ = 1; }

    static constexpr unsigned kLongest = 30;

private:
    unsigned seconds_ = 1;
};
