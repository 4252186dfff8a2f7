#pragma once
// Sits between the link and the line trace: passes every event on to the
// trace and keeps its own record of them, so that the trace file can be read
// back against it, and re-verifies every reply that a check accepts.
#include <cstdint>
#include <string>
#include <vector>

#include "independent_checks.h"
#include "link/exchange_observer.h"
#include "link/serial_link.h"
#include "protocol/line_trace.h"
#include "protocol/result_codes.h"

class ExchangeWitness : public IExchangeObserver {
public:
    struct Event {
        enum Kind { request, reply, check } kind;
        std::vector<uint8_t> bytes;  // the frame (request, reply)
        uint8_t link_status = 0;     // reply
        bool abandoned = false;      // reply
        uint8_t result = rc::ok;     // check
        bool port_open = false;      // request: the port could take it
        std::vector<uint8_t> skipped{};  // reply: the bytes passed over before the frame
    };

    explicit ExchangeWitness(LineTrace& trace) : trace_(trace) {}

    void request_sent(SerialLink& link, const uint8_t* frame, size_t length) override {
        events.push_back({Event::request, {frame, frame + length}});
        events.back().port_open = link.port().is_open();
        trace_.request_sent(link, frame, length);
    }
    void reply_received(SerialLink& link, const uint8_t* frame, size_t count, uint8_t link_status,
                        bool abandoned) override {
        events.push_back({Event::reply, {frame, frame + count}, link_status, abandoned});
        events.back().skipped = link.skipped();
        trace_.reply_received(link, frame, count, link_status, abandoned);
    }
    void reply_checked(uint8_t result) override {
        if (result == rc::ok) verify_accepted_reply();
        events.push_back({Event::check, {}, 0, false, result});
        trace_.reply_checked(result);
    }

    std::vector<Event> events;

private:
    const Event* last(Event::Kind kind) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->kind == kind) return &*it;
        return nullptr;
    }

    // A reply accepted as valid must be one: the address and function of
    // the request, a correct CRC, and exactly the bytes the request asks for.
    void verify_accepted_reply() const {
        const Event* request = last(Event::request);
        const Event* reply = last(Event::reply);
        require(request && reply && request < reply, "a reply accepted without a request and a reception before it");
        const auto& q = request->bytes;
        const auto& r = reply->bytes;
        require(q.size() >= 8, "a request shorter than a frame");
        require(r.size() >= 4, "an accepted reply shorter than four bytes");
        require(r[0] == q[0], "an accepted reply from another address");
        require(r[1] == q[1], "an accepted reply to another function");
        require(ends_in_crc(r.data(), r.size()), "an accepted reply whose CRC is wrong");
        const unsigned count = static_cast<unsigned>(q[4] << 8 | q[5]);
        if (q[1] == 16) {
            require(r.size() == 8, "an accepted write reply that is not eight bytes");
            require(r[2] == q[2] && r[3] == q[3] && r[4] == q[4] && r[5] == q[5],
                    "an accepted write reply that echoes another start or count");
            return;
        }
        const unsigned data = read_reply_data_bytes(q[1], count);
        require(r[2] == data, "an accepted read reply whose byte count is not what the request asks for");
        require(r.size() == data + 5, "an accepted read reply of another length than its byte count gives");
    }

    LineTrace& trace_;
};
