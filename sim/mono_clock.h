#pragma once
#include <chrono>

// All line timing runs on the monotonic clock, so that a clock change of the
// machine never shifts a reply or a frame boundary.
using MonoClock = std::chrono::steady_clock;
using MonoTime = MonoClock::time_point;
using Nanos = std::chrono::nanoseconds;
