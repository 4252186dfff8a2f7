#pragma once
#include <QTest>

#include <chrono>
#include <string>
#include <vector>

#include "main_window/TFglav.h"
#include "main_window_driver.h"
#include "protocol/modbus_master.h"
#include "rtu_frames.h"
#include "sim_process.h"
#include "wire_log.h"

// The requests torem-sim heard on the line, in order, as "05 03 08 00 00 01
// 87 EE". A test marks where its own part begins (after the activation, say)
// and takes what came since.
class SimWire {
public:
    explicit SimWire(const SimProcess& sim) : sim_(sim) {}

    std::vector<std::string> heard() const { return requests_heard(sim_); }

    void mark() { mark_ = heard().size(); }

    // What was heard since the mark, once at least `count` requests have come
    // (or the time is up); moves the mark past them.
    std::vector<std::string> take(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
        std::vector<std::string> all;
        (void)QTest::qWaitFor([&] { return (all = heard()).size() >= mark_ + count; }, static_cast<int>(timeout.count()));
        std::vector<std::string> since(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark_, all.size())), all.end());
        mark_ = all.size();
        return since;
    }

    // Nothing was sent since the mark: the next request heard is a read of
    // the address register that the test sends itself.
    bool nothing_sent(TFglav& glav) {
        glav.master().read_registers(glav.master().settings().sysnum, 3, 0x0800, 1);
        return take(1) == std::vector<std::string>{hex_text(read_request(MainWindowDriver(glav).link().sysnum, 3, 0x0800, 1))};
    }

private:
    const SimProcess& sim_;
    std::size_t mark_ = 0;
};

inline std::string frame(const FrameBytes& bytes) { return hex_text(bytes); }
