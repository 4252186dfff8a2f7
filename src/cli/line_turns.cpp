/*
 * Runs the line's half of the server: takes requests from the queue, has each forwarded to its
 * device and posts the reply under the client's id. Failures become Modbus exceptions, so the
 * client still hears back.
 */
#include "cli/line_turns.h"

#include "link/serial_link.h"
#include "protocol/core.h"
#include "session/forwarded_request.h"

std::vector<uint8_t> answer_on_line(Core& core, const MbapRequest& request) {
    const ForwardOutcome outcome = forward_request(core, request.unit, request.pdu);
    std::vector<uint8_t> pdu;
    switch (outcome.result) {
        case ForwardResult::reply: pdu = outcome.pdu; break;
        // Reading pdu[0] needs a PDU of at least one byte, which take_request ensures by its lower
        // length limit.
        case ForwardResult::too_long: pdu = exception_pdu(request.pdu[0], modbus_exception::illegal_value); break;
        case ForwardResult::no_reply:
        case ForwardResult::failed_check:
            pdu = exception_pdu(request.pdu[0], modbus_exception::gateway_target_failed);
            break;
    }
    return mbap_reply(request.transaction, request.unit, pdu);
}

void serve_line(Core& core, LineQueue& queue, std::chrono::milliseconds queued, const std::function<bool()>& halted) {
    try {
        while (std::optional<QueuedRequest> next = queue.next()) {
            if (halted()) break;
            const MbapRequest& r = next->request;
            // The age is judged when the request's turn comes, so an expired one takes no time on
            // the line.
            std::vector<uint8_t> reply =
                ServeClock::now() - next->arrived > queued
                    ? mbap_reply(r.transaction, r.unit,
                                 exception_pdu(r.pdu[0], modbus_exception::gateway_target_failed))
                    : answer_on_line(core, r);
            if (halted()) break;
            queue.post_reply(ClientReply{next->client, std::move(reply)});
        }
    } catch (const LinkStopped&) {
        // The program ends: the exchange stopped where it stood.
    }
    // Reached after a halt, a closed queue or LinkStopped alike; closing wakes the server's poll
    // and ends its loop.
    queue.close();
}
