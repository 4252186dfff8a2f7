#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "cli/line_queue.h"
#include "cli/serve_policy.h"

// How long and how much the clients' side bears with one client.
struct ServeLimits {
    size_t clients = 64;                   // more connections are closed at once
    size_t pending_per_client = 8;         // requests in the queue before its reading pauses
    std::chrono::milliseconds partial_frame{2000};  // a frame begun and not finished
    std::chrono::milliseconds queued{5000};         // a request not reached by then gets 0x0B
    size_t unsent = 16384;                 // reply bytes a client leaves unread
};

// The clients' side of `torem serve`: accepts Modbus TCP clients, reads
// their requests, answers what the policy refuses at once, queues the rest
// for the line in order of arrival and writes the line's replies back. Runs
// on its own thread with poll(); nothing here waits for the line or for one
// client. Ends when `stop_fd` turns readable and `halted` says so, or when
// the queue is closed.
class ModbusTcpServer {
public:
    ModbusTcpServer(int listen_fd, LineQueue& queue, const ServePolicy& policy, ServeLimits limits, int stop_fd,
                    std::function<bool()> halted);
    ~ModbusTcpServer();
    ModbusTcpServer(const ModbusTcpServer&) = delete;
    ModbusTcpServer& operator=(const ModbusTcpServer&) = delete;

    void run();

private:
    struct Client {
        int fd = -1;
        uint64_t id = 0;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
        size_t pending = 0;
        std::optional<ServeClock::time_point> partial_since;
    };

    int poll_timeout_ms(ServeClock::time_point now) const;
    void accept_clients();
    bool read_requests(Client& client, ServeClock::time_point now);
    bool flush(Client& client);
    void deliver(uint64_t id, const std::vector<uint8_t>& bytes, bool from_queue);
    void answer_overdue(ServeClock::time_point now);
    void drop_marked();
    Client* find(uint64_t id);

    int listen_fd_;
    LineQueue& queue_;
    const ServePolicy& policy_;
    ServeLimits limits_;
    int stop_fd_;
    std::function<bool()> halted_;
    std::vector<Client> clients_;
    std::vector<uint64_t> to_drop_;
    uint64_t next_id_ = 1;
};
