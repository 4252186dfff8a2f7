/*
 * Sleeps until an absolute monotonic deadline, so a wait that a signal interrupts resumes without
 * growing longer.
 */
#include "link/posix_sleep.h"

#include <cerrno>
#include <ctime>

#include "link/precise_timers.h"

void PosixSleep::sleep_ms(unsigned ms) {
    use_precise_timers();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec until{now.tv_sec + static_cast<time_t>(ms / 1000), now.tv_nsec + static_cast<long>(ms % 1000) * 1'000'000};
    // tv_nsec must stay below one second: 700 ms added to .5 s gives 1.2e9 ns, carried to one
    // second more and .2 s.
    if (until.tv_nsec >= 1'000'000'000) {
        until.tv_sec += 1;
        until.tv_nsec -= 1'000'000'000;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
