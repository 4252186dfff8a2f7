/*
 * Turns the sim's log into hex strings of the requests it heard, and builds the frames a full
 * query should send, so the two can be compared. Waiting re-reads the whole log at each poll, so
 * counts cover everything logged so far, not just what is new since the call.
 */
#include "wire_log.h"

#include <QTest>

#include "rtu_frames.h"
#include "sim_process.h"

// A log line of a request: "  12.345 in  05 03 08 00 00 01 87 EE", maybe
// followed by " -- why it was ignored".
std::vector<std::string> requests_heard(const SimProcess& sim) {
    std::vector<std::string> frames;
    for (const std::string& line : sim.log_lines()) {
        const std::size_t stamp = line.find_first_not_of(' ');
        const std::size_t in = line.find(" in  ");
        if (stamp == std::string::npos || in == std::string::npos || in <= stamp) continue;
        // The stamp must run unbroken up to " in  ": in "  12.345 in  05" both positions are 8.
        if (line.find_first_not_of("0123456789.", stamp) != in) continue;
        // With no " --" the length computed from npos is huge, and substr clips it to the line's
        // end.
        std::string frame = line.substr(in + 5, line.find(" --", in) - (in + 5));
        // For an all-blank frame npos + 1 wraps to 0, which empties the string.
        frame.erase(frame.find_last_not_of(' ') + 1);
        if (!frame.empty() && frame.find_first_not_of("0123456789ABCDEF ") == std::string::npos) frames.push_back(frame);
    }
    return frames;
}

bool wait_requests(const SimProcess& sim, std::size_t count) {
    // Events keep being processed while waiting; after 10 seconds without enough requests the
    // result is false.
    return QTest::qWaitFor([&] { return requests_heard(sim).size() >= count; }, 10000);
}

std::vector<std::vector<uint8_t>> full_query_frames(unsigned address) {
    // Only the low eight bits survive, so 261 would become 5.
    const auto a = static_cast<uint8_t>(address);
    return {
        read_request(a, 2, 0x0000, 4),   // switches
        read_request(a, 4, 0x0214, 5),   // display
        read_request(a, 3, 0x0A05, 1),   // indication mode
        read_request(a, 1, 0x0000, 8),   // keys and LEDs
        read_request(a, 3, 0x0A00, 8),   // setting block
        read_request(a, 4, 0x0010, 13),  // measurement block
    };
}

std::vector<std::string> full_query_requests(unsigned address) {
    std::vector<std::string> texts;
    // Derived from the frames, so both forms keep the same order.
    for (const auto& frame : full_query_frames(address)) texts.push_back(hex_text(frame));
    return texts;
}
