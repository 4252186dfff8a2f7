/*
 * Reduces requests to plain hex text from two sources, so that they can be compared: the
 * simulator's log, and an action run on devices in this process.
 */
#include "cli_wire.h"

#include "session/activation.h"

namespace {
// The empty TestBody makes the test fixture a concrete type, so it can be built as an ordinary
// object.
struct Line : SessionLine {
    explicit Line(const std::vector<std::string>& devices) : SessionLine(devices) {}
    void TestBody() override {}
};
}  // namespace

std::vector<std::string> heard(const SimProcess& sim) {
    std::vector<std::string> frames;
    for (const std::string& line : sim.log_lines()) {
        const std::size_t in = line.find(" in  ");
        if (in == std::string::npos) continue;
        // Without a " --" the find gives npos, and substr then simply runs to the end of the line.
        std::string frame = line.substr(in + 5, line.find(" --", in) - (in + 5));
        frame.erase(frame.find_last_not_of(' ') + 1);
        frames.push_back(frame);
    }
    return frames;
}

std::vector<std::string> session_wire(const std::vector<std::string>& devices,
                                      const std::function<void(SessionLine&)>& action) {
    Line line(devices);
    set_up_port(line.core);  // the verb's own set-up, which sends nothing
    action(line);
    std::vector<std::string> frames;
    for (const std::string& request : line.wire) frames.push_back(request.substr(request.find(": ") + 2));
    return frames;
}
