// The line's health counters on the emulated line with faults: what they
// count must be what the line did, exchange for exchange, and the reply
// times are exact on the virtual clock.
#include "protocol/line_health.h"

#include "protocol/result_codes.h"
#include "session/activation.h"
#include "session/searches.h"
#include "fakes/fake_port.h"
#include "session_line.h"

namespace {

// One character at 9600 bit/s, 8 data bits, no parity, 1 stop bit: 10 bits.
constexpr int64_t kChar9600Us = 10 * 1'000'000 / 9600;
// An address read's reply: address, function, byte count, 2 data bytes, CRC.
constexpr int64_t kAddressReplyBytes = 7;

struct FaultCase {
    const char* name;
    const char* device;
    bool measurement_block;  // else the address read
    uint8_t result;          // each exchange's check
    ExchangeCounts expected;  // after three exchanges
    uint64_t unclaimed_bytes;
};

ExchangeCounts counts(uint64_t valid, uint64_t no_reply, uint64_t crc, uint64_t exceptions,
                      std::pair<uint8_t, uint64_t> other = {0, 0}) {
    ExchangeCounts c;
    c.requests = 3;
    c.valid = valid;
    c.no_reply = no_reply;
    c.crc = crc;
    c.exceptions = exceptions;
    c.other[other.first] = other.second;
    return c;
}

const FaultCase kFaults[] = {
    {"good", "addr=5,baud=9600", false, rc::ok, counts(3, 0, 0, 0), 0},
    {"silent", "addr=5,baud=9600,silent", false, rc::no_answer, counts(0, 3, 0, 0), 0},
    {"crc", "addr=5,baud=9600,bad_crc", false, rc::crc_error, counts(0, 0, 3, 0), 0},
    {"short", "addr=5,baud=9600,short=13", true, rc::wrong_echo, counts(0, 0, 0, 0, {rc::wrong_echo, 3}), 0},
    {"exception", "addr=5,baud=9600,exception=4", false, rc::device_error, counts(0, 0, 0, 3), 0},
    // An exception whose code is that of a check's own failure is still an exception.
    {"exception 2", "addr=5,baud=9600,exception=2", false, rc::illegal_address, counts(0, 0, 0, 3), 0},
    // The hunt for address 5 passes over "06 03 02 00" and takes the data byte 05 for the frame's start.
    {"other address", "addr=5,baud=9600,reply_addr=6", false, rc::wrong_function,
     counts(0, 0, 0, 0, {rc::wrong_function, 3}), 12},
    {"stray bytes", "addr=5,baud=9600,stray=2", false, rc::ok, counts(3, 0, 0, 0), 6},
    {"late", "addr=5,baud=9600,turnaround=80", false, rc::ok, counts(3, 0, 0, 0), 0},
};

void expect_counts(const ExchangeCounts& got, const ExchangeCounts& want, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(got.requests, want.requests);
    EXPECT_EQ(got.valid, want.valid);
    EXPECT_EQ(got.no_reply, want.no_reply);
    EXPECT_EQ(got.crc, want.crc);
    EXPECT_EQ(got.exceptions, want.exceptions);
    EXPECT_EQ(got.other, want.other);
    EXPECT_EQ(got.last_valid_us.has_value(), want.valid > 0);
}

struct LineHealthFaults : SessionLine, ::testing::WithParamInterface<FaultCase> {
    LineHealthFaults() : SessionLine({GetParam().device}) { set_up_port(core); }
};

TEST_P(LineHealthFaults, CountEachExchangeAsItsCheckJudgedIt) {
    const FaultCase& c = GetParam();
    SessionLine& t = *this;
    for (int n = 0; n < 3; ++n) {
        const uint8_t result = c.measurement_block ? t.core.master.read_measurement_block(5)
                                                   : t.core.master.read_address(5);
        ASSERT_EQ(result, c.result) << "exchange " << n;
        const DeviceHealth* d = t.core.health.device(5, 9600);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->counts.requests, static_cast<uint64_t>(n + 1));
        EXPECT_EQ(d->counts.failures(), c.result == rc::ok ? 0u : static_cast<uint64_t>(n + 1));
    }
    const DeviceHealth& d = *t.core.health.device(5, 9600);
    expect_counts(d.counts, c.expected, "device");
    expect_counts(t.core.health.line().counts, c.expected, "line");
    EXPECT_EQ(d.times.size(), c.expected.valid);
    EXPECT_EQ(t.core.health.line().unclaimed_bytes, c.unclaimed_bytes);
    EXPECT_EQ(t.core.health.devices().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Faults, LineHealthFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& row) {
                             std::string name = row.param.name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

struct LineHealthTimes : SessionLine {
    LineHealthTimes()
        : SessionLine({"addr=5,baud=9600,turnaround=20", "addr=6,baud=9600,turnaround=50",
                       "addr=7,baud=9600,turnaround=2"}) {
        set_up_port(core);
    }
    // From the end of the request to the reply's last byte, on the wire.
    static int64_t reply_us(int64_t turnaround_ms) { return turnaround_ms * 1000 + kAddressReplyBytes * kChar9600Us; }
};

TEST_F(LineHealthTimes, ReplyTimesAreTheLinesOwnPerDeviceAndForTheLine) {
    for (uint8_t address : {uint8_t{5}, uint8_t{5}, uint8_t{6}, uint8_t{5}, uint8_t{7}}) ASSERT_EQ(core.master.read_address(address), rc::ok);

    const ReplyTimeFigures five = core.health.device(5, 9600)->times.figures();
    EXPECT_EQ(five.count, 3u);
    EXPECT_EQ(five.min_us, reply_us(20));
    EXPECT_EQ(five.median_us, reply_us(20));
    EXPECT_EQ(five.max_us, reply_us(20));

    const ReplyTimeFigures all = core.health.line().times.figures();
    EXPECT_EQ(all.count, 5u);
    EXPECT_EQ(all.min_us, reply_us(2));
    EXPECT_EQ(all.median_us, reply_us(20));  // 3rd of 5
    EXPECT_EQ(all.p95_us, reply_us(50));     // 5th of 5
    EXPECT_EQ(all.max_us, reply_us(50));
}

TEST_F(LineHealthTimes, TheLastValidReplyIsWhenItsLastByteCame) {
    ASSERT_EQ(core.master.read_address(6), rc::ok);
    const int64_t after = fp.clock.now_us;
    ASSERT_EQ(core.master.read_address(9), rc::no_answer);
    const DeviceHealth& six = *core.health.device(6, 9600);
    ASSERT_TRUE(six.counts.last_valid_us.has_value());
    // The link reads the reply's rest after a pause: its last byte came before that read returned.
    EXPECT_LE(*six.counts.last_valid_us, after);
    EXPECT_EQ(*core.health.line().counts.last_valid_us, *six.counts.last_valid_us);
    EXPECT_FALSE(core.health.device(9, 9600)->counts.last_valid_us.has_value());
}

TEST_F(LineHealthTimes, TheSameAddressAtAnotherSpeedIsAnotherDevice) {
    ASSERT_EQ(core.master.read_address(5), rc::ok);
    core.settings.baud = 19200;
    set_up_port(core);
    ASSERT_EQ(core.master.read_address(5), rc::no_answer);
    EXPECT_EQ(core.health.device(5, 9600)->counts.valid, 1u);
    EXPECT_EQ(core.health.device(5, 19200)->counts.no_reply, 1u);
    EXPECT_EQ(core.health.line().counts.requests, 2u);
}

TEST_F(LineHealthTimes, ASearchsProbesAreNotCounted) {
    ASSERT_EQ(core.master.read_address(5), rc::ok);
    AdrScor memory{};
    EXPECT_EQ(speed_search(core, memory, 7), 2);
    EXPECT_EQ(speed_search(core, memory, 9), 0);
    EXPECT_EQ(core.health.devices().size(), 1u);
    EXPECT_EQ(core.health.line().counts.requests, 1u);
    // The counting goes on as before after the search.
    set_up_port(core);
    ASSERT_EQ(core.master.read_address(5), rc::ok);
    EXPECT_EQ(core.health.device(5, 9600)->counts.valid, 2u);
}

TEST_F(LineHealthTimes, ARequestThatNeverGoesOutIsNoExchange) {
    EXPECT_EQ(core.master.read_address(0), rc::no_answer);  // the broadcast address
    EXPECT_TRUE(wire.empty());
    EXPECT_TRUE(core.health.devices().empty());
    EXPECT_EQ(core.health.line().counts.requests, 0u);
}

TEST_F(LineHealthTimes, AResetZeroesEverythingAndKeepsTheDevices) {
    ASSERT_EQ(core.master.read_address(5), rc::ok);
    ASSERT_EQ(core.master.read_address(9), rc::no_answer);
    core.health.reset();
    EXPECT_EQ(core.health.devices().size(), 2u);
    for (const DeviceHealth* d : core.health.devices()) {
        EXPECT_EQ(d->counts.requests, 0u);
        EXPECT_EQ(d->times.size(), 0u);
    }
    EXPECT_EQ(core.health.line().counts.requests, 0u);
    ASSERT_EQ(core.master.read_address(5), rc::ok);
    EXPECT_EQ(core.health.device(5, 9600)->counts.valid, 1u);
}

}  // namespace

namespace {

// Bytes that come after a reply are nobody's: the next request's discard
// throws them away, and the line counts them. The reception reads one byte
// past the frame it expects, so the first of the noise spoils the reply's CRC.
TEST(LineHealthUnclaimed, BytesAfterAReplyAreCountedWhenTheNextRequestDiscardsThem) {
    FakePlatform fp;
    FakePort port(fp.clock);
    Core core(port, PortPaths{"/fake/com1", "/fake/com2"}, fp.platform());
    set_up_port(core);
    FrameBytes noisy = rtu_frame({5, 3, 2, 0, 5});
    noisy.insert(noisy.end(), {0xAA, 0xFF, 0x00, 0xFF});
    port.reply(noisy);
    port.reply(rtu_frame({5, 3, 2, 0, 5}));
    ASSERT_EQ(core.master.read_address(5), rc::crc_error);
    EXPECT_EQ(core.health.line().unclaimed_bytes, 0u);
    fp.sleep.sleep_ms(50);  // the noise has come by the next request
    ASSERT_EQ(core.master.read_address(5), rc::ok);
    EXPECT_EQ(core.health.line().unclaimed_bytes, 3u);
    EXPECT_EQ(core.health.device(5, 9600)->counts.valid, 1u);
    EXPECT_EQ(core.health.device(5, 9600)->counts.crc, 1u);
}

}  // namespace
