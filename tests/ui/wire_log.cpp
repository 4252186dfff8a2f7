#include "wire_log.h"

#include <QTest>
#include <regex>

#include "rtu_frames.h"
#include "sim_process.h"

std::vector<std::string> requests_heard(const SimProcess& sim) {
    static const std::regex in_line(R"(^\s*[0-9.]+ in  ([0-9A-F ]+?)\s*(--.*)?$)");
    std::vector<std::string> frames;
    for (const std::string& line : sim.log_lines()) {
        std::smatch m;
        if (std::regex_match(line, m, in_line)) frames.push_back(m[1]);
    }
    return frames;
}

bool wait_requests(const SimProcess& sim, std::size_t count) {
    return QTest::qWaitFor([&] { return requests_heard(sim).size() >= count; }, 10000);
}

std::vector<std::vector<uint8_t>> full_query_frames(unsigned address) {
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
    for (const auto& frame : full_query_frames(address)) texts.push_back(hex_text(frame));
    return texts;
}
