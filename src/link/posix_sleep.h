#pragma once
#include "link/platform_services.h"

// A plain millisecond sleep on the monotonic clock, for programs without a window.
class PosixSleep : public ISleep {
public:
    void sleep_ms(unsigned ms) override;
};
