#pragma once

// The kernel may end a thread's timed wait up to its timer slack late (50 µs
// by default), and an exchange waits six to ten times: a silent probe at
// 115200 bit/s lasts 18 ms, so the default slack alone costs it 2 %. The
// waits of the line ask for none. Once per thread; cheap to call before each
// wait.
void use_precise_timers();
