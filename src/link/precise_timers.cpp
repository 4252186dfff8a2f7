#include "link/precise_timers.h"

#include <sys/prctl.h>

void use_precise_timers() {
    // The slack belongs to the thread: each thread that waits on the line
    // asks once. A kernel that refuses leaves the default, which only costs
    // time.
    thread_local const bool asked = [] {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        return true;
    }();
    (void)asked;
}
