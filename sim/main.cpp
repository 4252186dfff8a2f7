// torem-sim: the device emulator that tests, benchmarks and demonstrations
// talk to over a pseudo-terminal. See help_text.cpp for the command line.
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "emulated_device.h"
#include "frame_log.h"
#include "help_text.h"
#include "line_server.h"
#include "link/precise_timers.h"
#include "pty_line.h"
#include "sim_options.h"

namespace {

// SIGTERM and SIGINT arrive through a descriptor the server polls, so no
// handler and no global flag are needed.
int block_stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return -1;
    return signalfd(-1, &set, SFD_CLOEXEC);
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions options;
    const auto error = parse_options(std::vector<std::string>(argv + 1, argv + argc), options);
    if (!error.empty()) {
        std::fprintf(stderr, "torem-sim: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(help_text(), stdout);
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // A device turns round and paces its bytes to the microsecond; the
    // kernel's default slack would make every reply late.
    use_precise_timers();
    const int signal_fd = block_stop_signals();
    if (signal_fd < 0) {
        std::perror("torem-sim: signalfd");
        return 1;
    }
    // Wake-ups on time matter more than power here: the replies are paced
    // byte by byte at up to 115200 bit/s.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    const MonoTime start = MonoClock::now();
    FrameLog log(start);
    if (!options.log_path.empty()) {
        const auto err = log.open(options.log_path);
        if (!err.empty()) {
            std::fprintf(stderr, "torem-sim: log %s\n", err.c_str());
            return 1;
        }
    }
    std::vector<EmulatedDevice> devices;
    for (auto& config : options.devices) devices.emplace_back(std::move(config));

    int status = 0;
    {
        PtyLine line;
        const auto err = line.open(options.link_path);
        if (!err.empty()) {
            std::fprintf(stderr, "torem-sim: %s\n", err.c_str());
            return 1;
        }
        std::printf("ready %s\n", options.link_path.c_str());
        std::fflush(stdout);
        LineServer server(line, devices, log, options);
        const auto stop = server.run(signal_fd);
        if (!stop.empty()) {
            std::fprintf(stderr, "torem-sim: %s\n", stop.c_str());
            status = 1;
        }
    }
    close(signal_fd);
    return status;
}
