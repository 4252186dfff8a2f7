#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "cli/mbap_frame.h"

using ServeClock = std::chrono::steady_clock;

struct QueuedRequest {
    uint64_t client = 0;
    MbapRequest request;
    ServeClock::time_point arrived;
};

struct ClientReply {
    uint64_t client = 0;
    std::vector<uint8_t> bytes;
};

// Where the clients' side and the line's side of `torem serve` meet: the
// requests in order of arrival, taken one at a time by the line, and the
// replies going back, with a descriptor that wakes the clients' side when
// one is posted. The two sides run on their own threads.
class LineQueue {
public:
    LineQueue();
    ~LineQueue();
    LineQueue(const LineQueue&) = delete;
    LineQueue& operator=(const LineQueue&) = delete;

    void push(QueuedRequest request);
    // The oldest request; waits for one. Nothing once the queue is closed.
    std::optional<QueuedRequest> next();
    // Requests that arrived before `limit` and still wait, taken out.
    std::vector<QueuedRequest> take_arrived_before(ServeClock::time_point limit);
    std::optional<ServeClock::time_point> oldest_arrival() const;
    // A dropped client's requests are not worth the line's time.
    void forget_client(uint64_t client);
    void close();
    bool closed() const;

    void post_reply(ClientReply reply);
    std::vector<ClientReply> take_replies();
    // Readable while replies wait or once the queue is closed.
    int wake_descriptor() const { return wake_fd_; }

private:
    void wake();

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<QueuedRequest> requests_;
    std::vector<ClientReply> replies_;
    bool closed_ = false;
    int wake_fd_ = -1;
};
