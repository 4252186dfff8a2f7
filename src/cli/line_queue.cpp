/*
 * Passes requests from the clients' thread to the line's thread and replies back, with one mutex
 * over both containers and the closed flag. The line's side sleeps on a condition variable, while
 * the clients' side sleeps in poll and is woken through an eventfd.
 */
#include "cli/line_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

// Non-blocking, so that take_replies returns at once when nothing has been posted.
LineQueue::LineQueue() : wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

LineQueue::~LineQueue() {
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

void LineQueue::push(QueuedRequest request) {
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    arrived_.notify_one();
}

std::optional<QueuedRequest> LineQueue::next() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return closed_ || !requests_.empty(); });
    // Closing wins over waiting requests: those still queued are not handed out.
    if (closed_) return std::nullopt;
    QueuedRequest front = std::move(requests_.front());
    requests_.pop_front();
    return front;
}

std::vector<QueuedRequest> LineQueue::take_arrived_before(ServeClock::time_point limit) {
    const std::lock_guard lock(mutex_);
    std::vector<QueuedRequest> old;
    // Stopping at the first recent request relies on push being called in order of arrival.
    while (!requests_.empty() && requests_.front().arrived < limit) {
        old.push_back(std::move(requests_.front()));
        requests_.pop_front();
    }
    return old;
}

std::optional<ServeClock::time_point> LineQueue::oldest_arrival() const {
    const std::lock_guard lock(mutex_);
    if (requests_.empty()) return std::nullopt;
    return requests_.front().arrived;
}

void LineQueue::forget_client(uint64_t client) {
    const std::lock_guard lock(mutex_);
    std::erase_if(requests_, [client](const QueuedRequest& r) { return r.client == client; });
}

void LineQueue::close() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    // Both sides may be asleep, each on its own means of waking, so both are used.
    arrived_.notify_all();
    wake();
}

bool LineQueue::closed() const {
    const std::lock_guard lock(mutex_);
    return closed_;
}

void LineQueue::post_reply(ClientReply reply) {
    {
        const std::lock_guard lock(mutex_);
        replies_.push_back(std::move(reply));
    }
    wake();
}

std::vector<ClientReply> LineQueue::take_replies() {
    uint64_t count = 0;
    (void)!::read(wake_fd_, &count, sizeof count);
    // The descriptor is cleared before the replies are taken. A reply posted in between raises it
    // again, at worst for an empty round; in the opposite order its wake-up could be lost.
    const std::lock_guard lock(mutex_);
    std::vector<ClientReply> taken;
    taken.swap(replies_);
    return taken;
}

void LineQueue::wake() {
    const uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
}
