// Whatever the line delivers, through every request the tool makes and every
// caller that makes it: the window's reads and writes, the block reads, the
// probes and the speed scan. The port runs on virtual time, with or without
// the adapter's echo, and key X can be pressed at any query the input picks.
// The line trace is written to a file and read back against the events;
// every reply a check accepts is verified again by independent code.
//
// Input: a header of kHeaderSize bytes (see Options), then the replies to the
// requests in order, each as its length byte and that many bytes (length 0:
// the device stays silent). Requests beyond the last reply meet silence.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange_witness.h"
#include "fakes/fake_core.h"
#include "independent_checks.h"
#include "link/speed_table.h"
#include "protocol/line_trace.h"
#include "protocol/probe.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"

namespace {

// --- The callers -------------------------------------------------------------

enum class Via {
    read, write, setting_block, measurement_block, address_block,
    probe_address, probe_at_speed, probe_current_speed, scan_speeds,
};

struct Caller {
    Via via;
    uint8_t function = 0;  // read
    uint16_t start = 0;    // read, write
    uint16_t count = 0;    // read, write
};

// Every request the window makes, then the block reads and the probes.
constexpr Caller kCallers[] = {
    {Via::read, fn::read_coils, 0, 8},
    {Via::read, fn::read_inputs, 0, 4},
    {Via::read, fn::read_holding, reg::address, 1},
    {Via::read, fn::read_holding, reg::speed, 1},
    {Via::read, fn::read_holding, reg::parity, 1},
    {Via::read, fn::read_holding, reg::stopbit, 1},
    {Via::read, fn::read_holding, reg::res, 1},
    {Via::read, fn::read_holding, reg::kol_step, 1},
    {Via::read, fn::read_holding, reg::por_step, 1},
    {Via::read, fn::read_holding, reg::v_ind, 1},
    {Via::read, fn::read_holding, reg::cal_enable, 1},
    {Via::read, fn::read_holding, reg::cal0, 2},
    {Via::read, fn::read_holding, reg::cal100, 2},
    {Via::read, fn::read_input_regs, reg::display, 5},
    {Via::read, fn::read_input_regs, reg::name, 3},
    {Via::read, fn::read_input_regs, reg::version, 5},
    {Via::read, fn::read_input_regs, 0x0010, 1},
    {Via::read, fn::read_input_regs, 0x0011, 2},
    {Via::read, fn::read_input_regs, 0x0013, 2},
    {Via::read, fn::read_input_regs, 0x0015, 2},
    {Via::read, fn::read_input_regs, 0x0017, 2},
    {Via::read, fn::read_input_regs, 0x0019, 2},
    {Via::read, fn::read_input_regs, 0x001B, 1},
    {Via::read, fn::read_input_regs, 0x001C, 1},
    {Via::write, 0, reg::light, 1},
    {Via::write, 0, reg::v_ind, 1},
    {Via::write, 0, reg::res, 1},
    {Via::write, 0, reg::address, 1},
    {Via::write, 0, reg::cal_enable, 1},
    {Via::write, 0, reg::cal0, 2},
    {Via::write, 0, reg::cal100, 2},
    {Via::setting_block},
    {Via::measurement_block},
    {Via::address_block},
    {Via::probe_address},
    {Via::probe_at_speed},
    {Via::probe_current_speed},
    {Via::scan_speeds},
};
constexpr size_t kCallerCount = sizeof kCallers / sizeof kCallers[0];

// Speeds a probe may be asked for: the six, none, and one the table lacks.
constexpr std::array<uint32_t, 8> kProbeBauds = {4800, 9600, 19200, 38400, 57600, 115200, 0, 14400};
// Byte times on the line, microseconds: 9600 and 115200 bit/s, then slow
// enough for gaps between bytes to end a reception.
constexpr std::array<int64_t, 4> kByteTimes = {1042, 87, 3000, 40000};

// --- The input's header ------------------------------------------------------

constexpr size_t kHeaderSize = 7;

struct Options {
    const Caller& caller;
    bool echo;                // byte 1, bit 0
    const char* Com_port;     // byte 1, bits 1-2: COM1, COM1, COM2, a name that is neither
    bool open_fails;          // byte 1, bit 3
    int64_t byte_time_us;     // byte 1, bits 4-5
    uint8_t sysnum;           // byte 2, as it is: 0 and 248..255 too
    uint8_t speed_code;       // byte 3, bits 0-2: the activation's set_speed
    uint32_t probe_baud;      // byte 3, bits 3-5
    int x_on_query;           // byte 4: X counts as pressed on this query of it; 0 never
    int64_t turnaround_us;    // byte 5, milliseconds
    uint16_t written_value;   // byte 6
};

Options options_from(const uint8_t* h) {
    static const char* const ports[] = {"COM1", "COM1", "COM2", "COM3"};
    return Options{
        kCallers[h[0] % kCallerCount],
        (h[1] & 1) != 0,
        ports[(h[1] >> 1) & 3],
        (h[1] & 8) != 0,
        kByteTimes[(h[1] >> 4) & 3],
        h[2],
        static_cast<uint8_t>(h[3] & 7),
        kProbeBauds[(h[3] >> 3) & 7],
        h[4],
        int64_t{h[5]} * 1000,
        static_cast<uint16_t>(h[6] * 257),
    };
}

// --- The core on a fake port ---------------------------------------------------

// The fake core's line as the input scripts it: the port's behaviour, the
// replies in order, the key pressed.
void script_line(FakeCore& rig, const Options& o, const uint8_t* data, size_t size) {
    rig.port.echo = o.echo;
    rig.port.byte_time_us = o.byte_time_us;
    rig.port.turnaround_us = o.turnaround_us;
    if (o.open_fails) rig.port.open_errors = {{"/fake/com1", EACCES}, {"/fake/com2", EBUSY}};
    while (size > 0) {
        const size_t n = data[0] < size - 1 ? data[0] : size - 1;
        rig.port.reply(std::vector<uint8_t>(data + 1, data + 1 + n));
        data += 1 + n;
        size -= 1 + n;
    }
    rig.fp.keys.on_query = [x = o.x_on_query](Key key, int n) { return key == Key::X && n == x; };
}

uint8_t check_read(ModbusMaster& m, const Caller& c) {
    switch (c.function) {
        case fn::read_coils: return m.check_answer_coils();
        case fn::read_inputs: return m.check_answer_inputs();
        case fn::read_holding: return m.check_answer_holding(c.start, c.count);
        default: return m.check_answer_input_regs(c.start, c.count);
    }
}

// The caller's outcome: a result code, or a probe's outcome number.
uint8_t run_caller(FakeCore& rig, const Options& o) {
    ModbusMaster& m = rig.master;
    const Caller& c = o.caller;
    switch (c.via) {
        case Via::read:
            m.read_registers(m.settings().sysnum, c.function, c.start, c.count);
            return check_read(m, c);
        case Via::write: {
            const uint16_t values[2] = {o.written_value, static_cast<uint16_t>(~o.written_value)};
            if (c.count == 1)
                m.write_register(m.settings().sysnum, c.start, values[0]);
            else
                m.write_registers(m.settings().sysnum, c.start, c.count, values);
            return m.check_answer_write(c.start, c.count);
        }
        case Via::setting_block: return m.read_setting_block(m.settings().sysnum);
        case Via::measurement_block: return m.read_measurement_block(m.settings().sysnum);
        case Via::address_block: return m.read_address(m.settings().sysnum);
        case Via::probe_address: return probe_address(m, rig.ls.sysnum);
        case Via::probe_at_speed: return probe_at_speed(m, rig.ls.sysnum, o.probe_baud, rig.ls.Com_port);
        case Via::probe_current_speed: return probe_current_speed(m, rig.ls.sysnum);
        case Via::scan_speeds: return scan_speeds(m, rig.ls.sysnum);
    }
    return 0;
}

// --- The trace read back -----------------------------------------------------

class TraceFile {
public:
    TraceFile() {
        const char* dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path_ = std::string(dir) + "/torem-fuzz-trace." + std::to_string(::getpid());
    }
    ~TraceFile() { ::unlink(path_.c_str()); }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    const std::string& empty_file() {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        require(fd >= 0, "the trace file cannot be made");
        ::close(fd);
        return path_;
    }
    std::string content() const {
        std::string text;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        if (fd >= 0) ::close(fd);
        return text;
    }

private:
    std::string path_;
};

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// What follows a reply's bytes on its line: a remark, the check, or nothing.
bool reply_line_rest_fits(std::string_view rest) {
    return rest.empty() || starts_with(rest, " (") || starts_with(rest, " [") || starts_with(rest, " |");
}

// One line per event (a check joins the line of the reply it judges), in
// order, with the frames' bytes in hex as they were.
void verify_trace(const std::string& text, const std::vector<ExchangeWitness::Event>& events) {
    require(valid_utf8(text), "the trace is not valid UTF-8");
    require(text.empty() || text.back() == '\n', "the trace's last line is not ended");
    std::vector<std::string_view> lines;
    for (size_t begin = 0; begin < text.size();) {
        const size_t end = text.find('\n', begin);
        lines.push_back(std::string_view(text).substr(begin, end - begin));
        begin = end + 1;
    }
    size_t line = 0;
    bool reply_line_open = false;
    for (const auto& e : events) {
        using Event = ExchangeWitness::Event;
        if (e.kind == Event::check && reply_line_open) {
            const std::string outcome = " | " + std::to_string(e.result) + ' ';
            require(lines[line - 1].find(outcome) != std::string_view::npos, "a check's outcome is not on its reply's line");
            reply_line_open = false;
            continue;
        }
        require(line < lines.size(), "the trace has fewer lines than events");
        const std::string_view l = lines[line++];
        reply_line_open = false;
        switch (e.kind) {
            case Event::request: {
                const std::string hex = " -> " + hex_bytes(e.bytes.data(), e.bytes.size());
                require(l.size() >= hex.size() && l.substr(l.size() - hex.size()) == hex,
                        "a request's line does not end in its frame");
                break;
            }
            case Event::reply: {
                // Every byte that came: those passed over first, marked, then the frame.
                std::string bytes = skipped_hex(e.skipped);
                if (!e.bytes.empty()) bytes += (bytes.empty() ? "" : " ") + hex_bytes(e.bytes.data(), e.bytes.size());
                const std::string head = " <- " + (bytes.empty() ? std::string("нет ответа") : bytes);
                const size_t at = l.find(head);
                require(at != std::string_view::npos && reply_line_rest_fits(l.substr(at + head.size())),
                        "a reply's line does not hold its bytes");
                if (e.abandoned)
                    require(l.find("прервано клавишей X") != std::string_view::npos, "an abandoned reception is not marked");
                reply_line_open = !e.abandoned;
                break;
            }
            case Event::check:
                require(l.find(" check | " + std::to_string(e.result) + ' ') != std::string_view::npos,
                        "a check without a reception has no line of its own");
                break;
        }
    }
    require(line == lines.size(), "the trace has more lines than events");
}

// Every request that went out is in the trace as it was written to the port.
void verify_wire(const FakePort& port, const std::vector<ExchangeWitness::Event>& events) {
    size_t written = 0;
    for (const auto& e : events) {
        if (e.kind != ExchangeWitness::Event::request) continue;
        const bool addressable = !e.bytes.empty() && e.bytes[0] >= 1 && e.bytes[0] <= 247;
        if (!addressable || !e.port_open) continue;
        require(written < port.written.size() && port.written[written] == e.bytes,
                "a traced request is not the frame written to the port");
        ++written;
    }
    require(written == port.written.size(), "a frame was written to the port and not traced");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderSize) return 0;
    static TraceFile trace_file;
    const Options o = options_from(data);

    FakeCore rig;
    rig.ls.sysnum = o.sysnum;
    rig.ls.Com_port = o.Com_port;
    rig.ls.baud = o.probe_baud;
    script_line(rig, o, data + kHeaderSize, size - kHeaderSize);

    std::vector<ExchangeWitness::Event> events;
    bool aborted = false;
    uint8_t outcome = 0;
    {
        LineTrace trace([&clock = rig.fp.clock] {
            return std::chrono::system_clock::time_point(std::chrono::microseconds(clock.now_us));
        });
        require(trace.open(trace_file.empty_file()).empty(), "the trace file cannot be opened");
        ExchangeWitness witness(trace);
        rig.link.set_observer(&witness);
        rig.link.set_speed(o.speed_code);
        try {
            outcome = run_caller(rig, o);
        } catch (const SearchAborted&) {
            aborted = true;
        }
        rig.link.set_observer(nullptr);
        events = std::move(witness.events);
    }  // the trace file is closed, its last line ended

    // X abandons at the query that reports it, and nothing asks after it.
    if (aborted) {
        require(o.x_on_query > 0 && rig.fp.keys.queries[1] == o.x_on_query, "abandoned without key X");
        const ExchangeWitness::Event* last = events.empty() ? nullptr : &events.back();
        require(last && last->kind == ExchangeWitness::Event::reply && last->abandoned,
                "the search was abandoned and its reception not marked");
    }
    const std::string dump = packet_dump(outcome, rig.ex);
    require(!dump.empty() && valid_utf8(dump), "a packet dump that is empty or not UTF-8");
    verify_trace(trace_file.content(), events);
    verify_wire(rig.port, events);
    return 0;
}
