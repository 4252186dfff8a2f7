// A reply from the device, whatever its bytes, through the real receive path
// (on a port on virtual time), the check of the request kind it answers, the
// decoding, the trace of the line and packet_dump. The first input byte picks
// the request kind, the rest is what the line delivers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fakes/fake_platform.h"
#include "fakes/fake_port.h"
#include "protocol/core.h"
#include "protocol/line_trace.h"
#include "protocol/probe.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"

namespace {
uint8_t exchange(ModbusMaster& m, uint8_t kind) {
    switch (kind % 9) {
        case 0: m.read_registers(fn::read_coils, 0, 8); return m.check_answer_coils();
        case 1: m.read_registers(fn::read_inputs, 0, 4); return m.check_answer_inputs();
        case 2: return m.read_setting_block();
        case 3: return m.read_measurement_block();
        case 4: return m.read_address();
        case 5: m.write_register(reg::v_ind, 1); return m.check_answer_write(reg::v_ind, 1);
        case 6: m.read_registers(fn::read_input_regs, reg::display, 5); return m.check_answer_input_regs(reg::display, 5);
        case 7: m.read_registers(fn::read_input_regs, reg::name, 3); return m.check_answer_input_regs(reg::name, 3);
        default: return probe_address(m, m.settings().sysnum);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    FakePlatform fp;
    FakePort port{fp.clock};
    Core core{port, PortPaths{"/fake/com1", "/fake/com2"}, fp.platform()};
    static LineTrace trace;
    static const bool trace_open = trace.open("/dev/null").empty();
    if (trace_open) core.link.set_observer(&trace);

    core.link.set_speed(2);
    port.reply(std::vector<uint8_t>(data + 1, data + size));
    const uint8_t code = exchange(core.master, data[0]);
    const std::string line = packet_dump(code, core.ex);
    return line.empty() ? 1 : 0;  // packet_dump always gives the code's text
}
