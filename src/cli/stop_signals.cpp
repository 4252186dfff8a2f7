/*
 * Turns SIGINT and SIGTERM into counters plus a byte in a non-blocking pipe, whose read end the
 * waits poll. Decisions rest on the counters; the pipe only wakes a sleeper. This state is at file
 * scope because a handler is given no object, so constructing a second StopSignals would reset the
 * counts of the first.
 */
#include "cli/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

namespace {
// What a signal handler may touch: lock-free counters and a pipe's write end.
std::atomic<int> interrupt_count{0};
std::atomic<bool> term_seen{false};
std::atomic<int> wake_fd{-1};
struct sigaction old_int{}, old_term{};

void on_signal(int signo) {
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    if (signo == SIGTERM)
        term_seen = true;
    else
        ++interrupt_count;
    const char byte = 1;
    // A write to a full pipe fails without harm, since the unread bytes already keep the read end
    // readable.
    if (wake_fd >= 0) (void)!::write(wake_fd, &byte, 1);
    errno = saved;
}

void drain(int fd) {
    char bytes[64];
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
}
}  // namespace

StopSignals::StopSignals(int interrupts_to_halt) : interrupts_to_halt_(interrupts_to_halt) {
    interrupt_count = 0;
    term_seen = false;
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        read_fd_ = fds[0];
        wake_fd = fds[1];
    }
    struct sigaction action{};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &old_int);
    sigaction(SIGTERM, &action, &old_term);
}

StopSignals::~StopSignals() {
    // The old handlers return before the pipe is closed, so that on_signal() is no longer
    // installed when its descriptor goes.
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    const int write_fd = wake_fd.exchange(-1);
    if (write_fd >= 0) ::close(write_fd);
    if (read_fd_ >= 0) ::close(read_fd_);
}

int StopSignals::interrupts() const { return interrupt_count; }
bool StopSignals::terminated() const { return term_seen; }

bool StopSignals::wait_ms(unsigned ms, bool wake_on_any) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!woken(wake_on_any)) {
        // Rounded up, so that 0.4 ms left still waits 1 ms instead of counting as passed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return true;
        pollfd fd{read_fd_, POLLIN, 0};
        // Without a pipe this polls no descriptors and merely sleeps. A signal may also end poll()
        // with an error; the loop then tests the counters and the clock again.
        if (::poll(&fd, read_fd_ >= 0 ? 1 : 0, static_cast<int>(left)) > 0) drain(read_fd_);
    }
    return false;
}

int StopSignals::exit_status() const { return terminated() ? 128 + SIGTERM : 128 + SIGINT; }

// Several interrupts between two queries make one press of Q, while X reads as pressed on each
// query once halted.
bool SignalKeys::pressed_since_last_query(Key key) {
    if (key == Key::X) return signals_.halted();
    const int now = signals_.interrupts();
    const bool pressed = now > interrupts_seen_;
    interrupts_seen_ = now;
    return pressed;
}
