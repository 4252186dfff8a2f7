/*
 * Keeps a bounded first-in, first-out list of messages; a full queue drops its front before taking
 * a new one.
 */
#include "mqtt/outgoing_queue.h"

bool OutgoingQueue::push(OutgoingMessage message) {
    bool kept_all = true;
    if (messages_.size() >= limit_) {
        messages_.pop_front();
        ++dropped_;
        kept_all = false;
    }
    messages_.push_back(std::move(message));
    return kept_all;
}

OutgoingMessage OutgoingQueue::pop() {
    // The queue must not be empty here.
    OutgoingMessage message = std::move(messages_.front());
    messages_.pop_front();
    if (messages_.empty()) dropped_ = 0;
    return message;
}
