/*
 * Records a stop request twice: in a lock-free flag for code that asks, and in an eventfd that
 * wakes code blocked in poll.
 */
#include "link/stop_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
    if (fd_ >= 0) ::close(fd_);
}

void StopSignal::request() noexcept {
    // The write below can change errno, which the code interrupted by the signal may be about to
    // read.
    const int saved = errno;
    requested_.store(true, std::memory_order_relaxed);
    // Never read: it stays readable for every later poll.
    const uint64_t one = 1;
    if (fd_ >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
    }
    errno = saved;
}
