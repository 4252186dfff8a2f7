#pragma once
#include <cstddef>
#include <deque>
#include <string>

// A message waiting for the broker. Every message goes out at QoS 1.
struct OutgoingMessage {
    std::string topic;
    std::string payload;
    bool retain = false;
};

// The messages not yet handed to the broker, oldest first, up to a bound:
// a message past it pushes the oldest out. Not synchronised; its owner locks.
class OutgoingQueue {
public:
    explicit OutgoingQueue(std::size_t limit) : limit_(limit) {}

    // False when the oldest message was dropped to make room.
    bool push(OutgoingMessage message);
    bool empty() const { return messages_.empty(); }
    std::size_t size() const { return messages_.size(); }
    std::size_t limit() const { return limit_; }
    OutgoingMessage pop();
    // Messages dropped since the queue was last empty.
    std::size_t dropped() const { return dropped_; }

private:
    std::size_t limit_;
    std::deque<OutgoingMessage> messages_;
    std::size_t dropped_ = 0;
};
