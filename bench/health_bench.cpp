// What counting the line's health costs per exchange, in ns: the counters'
// three calls alone, and whole exchanges on the emulated line in process
// (virtual time, so the exchange is all CPU) with the counters on and off.
// It measures; it asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "fakes/emulated_line.h"
#include "fakes/fake_platform.h"
#include "protocol/core.h"
#include "protocol/result_codes.h"
#include "session/activation.h"

namespace {

using Steady = std::chrono::steady_clock;

double ns_since(Steady::time_point start, long n) {
    return std::chrono::duration<double, std::nano>(Steady::now() - start).count() / static_cast<double>(n);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The counters' calls for one valid exchange, as the link makes them.
double counting_alone_ns(Core& core) {
    constexpr long kExchanges = 1'000'000;
    const uint8_t request[] = {5, 3, 8, 0, 0, 1, 0x87, 0xEE};
    const uint8_t reply[] = {5, 3, 2, 0, 5, 0x89, 0x87};
    LineHealth& health = core.health;
    const auto start = Steady::now();
    for (long i = 0; i < kExchanges; ++i) {
        health.request_sent(core.link, request, sizeof request);
        health.reply_received(core.link, reply, sizeof reply, 0, false);
        health.reply_checked(rc::ok);
    }
    return ns_since(start, kExchanges);
}

double exchange_ns(Core& core, bool counting) {
    constexpr long kExchanges = 20'000;
    core.link.set_counters(counting ? &core.health : nullptr);
    const auto start = Steady::now();
    for (long i = 0; i < kExchanges; ++i)
        if (core.master.read_address(5) != rc::ok) std::fprintf(stderr, "the read failed\n");
    return ns_since(start, kExchanges);
}

}  // namespace

int main() {
    FakePlatform fp;
    EmulatedLine line(fp.clock, {"addr=5,baud=115200"});
    Core core(line.port(), PortPaths{"/fake/com1", "/fake/com2"}, fp.platform());
    core.settings.baud = 115200;
    set_up_port(core);

    std::vector<double> alone, on, off;
    for (int run = 0; run < 7; ++run) {
        alone.push_back(counting_alone_ns(core));
        off.push_back(exchange_ns(core, false));
        on.push_back(exchange_ns(core, true));
    }
    const double wire_ns = (8 + 7) * 10 * 1e9 / 115200;  // the request's and reply's bytes at 115200 bit/s
    std::printf("counting alone: %.1f ns per exchange (%.6f of the bytes' wire time at 115200 bit/s)\n",
                median(alone), median(alone) / wire_ns);
    std::printf("exchange in process, counters off: %.0f ns, on: %.0f ns, ratio on/off %.3f\n", median(off),
                median(on), median(on) / median(off));
    return 0;
}
