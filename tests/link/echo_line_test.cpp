/*
 * Runs the master's exchanges against a fake port with and without echo and compares what the tool
 * made of them. EchoLine pairs each kind of exchange with a canned reply and the call that asks
 * for it, and a table of rows drives both. Further tests fix the read pattern and timing of a
 * silent line, a write reply that resembles its request, and the range of addresses that may be
 * sent to. Time comes from a fake clock, so durations are compared exactly.
 */
#include <gtest/gtest.h>

#include "fakes/core_fixture.h"
#include "fakes/row_name.h"
#include "protocol/probe.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"

// A line whose adapter hears its own transmission: every request comes back
// first, with its CRC, and the device's reply follows. The tool must take the
// reply and nothing else, and a line without echo must not notice a thing.

namespace {

// Selects a case in both reply_to() and run(); a new value needs one in each.
enum class Exchange { address_read, setting_block, measurement_block, write_two, search_probe };

struct EchoRow {
    const char* what;
    Exchange exchange;
    bool device;            // a device answers behind the echo
    uint8_t result;         // the check's result code (the probe's for search_probe)
};

// A snapshot by value, because the second exchange of a row works on the same device state,
// settings and port as the first.
struct Outcome {
    uint8_t result;
    std::vector<uint8_t> received;
    std::vector<std::vector<uint8_t>> written;
    TDeviceState dev;
    uint8_t sysnum;
};

struct EchoLine : CoreFixture {
    void SetUp() override { open_at_speed_code(2); }

    std::vector<uint8_t> reply_to(Exchange e) {
        switch (e) {
            case Exchange::address_read:
            case Exchange::search_probe: return with_crc({5, 3, 2, 0, 5});
            case Exchange::setting_block: {
                // The byte count 16 is eight registers of two bytes; each value goes in as a zero
                // high byte and a low byte.
                std::vector<uint8_t> r{5, 3, 16};
                for (uint8_t v : std::vector<uint8_t>{6, 10, 9, 1, 1, 2, 0, 3}) r.insert(r.end(), {0, v});
                return with_crc(r);
            }
            case Exchange::measurement_block: {
                // 26 bytes are 13 registers, holding 1 to 13, so no two fields get the same value.
                std::vector<uint8_t> r{5, 4, 26};
                for (uint8_t i = 0; i < 13; ++i) r.insert(r.end(), {0, static_cast<uint8_t>(i + 1)});
                return with_crc(r);
            }
            // Eight bytes with the CRC, while the request has 13: address, function, start (2),
            // count (2), byte count, data (4) and CRC (2).
            case Exchange::write_two: return with_crc({5, 16, 0x09, 0x00, 0, 2});
        }
        return {};
    }

    // The read calls and the probe send, receive and check in one go; a write needs its separate
    // check to yield a result code.
    uint8_t run(Exchange e) {
        const uint16_t values[2] = {0x1234, 0x5678};
        switch (e) {
            case Exchange::address_read: return master.read_address(master.settings().sysnum);
            case Exchange::setting_block: return master.read_setting_block(master.settings().sysnum);
            case Exchange::measurement_block: return master.read_measurement_block(master.settings().sysnum);
            case Exchange::write_two:
                master.write_registers(master.settings().sysnum, reg::cal0, 2, values);
                return master.check_answer_write(reg::cal0, 2);
            case Exchange::search_probe: return probe_address(master, 5);
        }
        return 0xFF;
    }

    Outcome exchange(const EchoRow& row, bool echo) {
        port.echo = echo;
        // The port is scripted before run(), which does the whole exchange before it returns.
        if (row.device) port.reply(reply_to(row.exchange));
        else port.silent();
        const uint8_t result = run(row.exchange);
        return {result, received(), port.written, dev, ls.sysnum};
    }
};

class EchoRows : public EchoLine, public ::testing::WithParamInterface<EchoRow> {};

TEST_P(EchoRows, EchoIsDroppedAndTheReplyReadAsOnALineWithout) {
    const EchoRow& row = GetParam();
    const Outcome plain = exchange(row, false);
    const Outcome echoed = exchange(row, true);
    EXPECT_EQ(plain.result, row.result);
    EXPECT_EQ(echoed.result, row.result);
    EXPECT_EQ(echoed.sysnum, 5);
    EXPECT_EQ(echoed.dev.kol_step, plain.dev.kol_step);
    EXPECT_EQ(echoed.dev.step, plain.dev.step);
    // Without a device there is no reply to compare; the result code alone shows that the echo was
    // not taken for an answer.
    if (row.device) {
        EXPECT_EQ(echoed.received, reply_to(row.exchange));
    }
    // The same request went out both times.
    ASSERT_EQ(echoed.written.size(), 2u);
    // port.written is not cleared between the two exchanges, so the second outcome holds both
    // requests.
    EXPECT_EQ(echoed.written[0], echoed.written[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EchoRows,
    ::testing::Values(EchoRow{"address read", Exchange::address_read, true, rc::ok},
                      EchoRow{"address read, no device", Exchange::address_read, false, rc::no_answer},
                      EchoRow{"setting block", Exchange::setting_block, true, rc::ok},
                      EchoRow{"measurement block", Exchange::measurement_block, true, rc::ok},
                      // The request is longer than the reply read asks for.
                      EchoRow{"write of two registers", Exchange::write_two, true, rc::ok},
                      EchoRow{"write, no device", Exchange::write_two, false, rc::no_answer},
                      EchoRow{"search probe", Exchange::search_probe, true, rc::ok},
                      EchoRow{"search probe, no device", Exchange::search_probe, false, rc::aborted}),
    [](const auto& row) { return row_name(row.param.what); });

TEST_F(EchoLine, SilentLineWithoutEchoKeepsItsReadsAndTiming) {
    // Six single-byte reads of 18 ms each: the echo handling adds nothing.
    port.silent();
    port.read_sizes.clear();
    const double start = fp.clock.now_ms();
    EXPECT_EQ(master.read_address(master.settings().sysnum), rc::no_answer);
    EXPECT_EQ(port.read_sizes, std::vector<size_t>(6, 1));
    // 4 and 5 ms are the pauses around the sending, 108 ms the six reads: 117 ms in all.
    EXPECT_DOUBLE_EQ(fp.clock.now_ms() - start, 4 + 5 + 108.0);
}

// Request and reply both begin 05 10 0A 03 00 01. Only from the seventh byte on do they part: the
// request goes on with its byte count 02, the reply with its CRC. Comparing just the first six
// bytes would drop a good reply as echo.
TEST_F(EchoLine, AReplyThatMerelyStartsLikeTheRequestIsStillTheReply) {
    // A write reply repeats the request's first six bytes; it is no echo.
    port.reply(with_crc({5, 16, 0x0A, 0x03, 0, 1}));
    master.write_register(master.settings().sysnum, reg::light, 2);
    EXPECT_EQ(master.check_answer_write(reg::light, 1), rc::ok);
    // One byte to find the address, then a read for the full reply length of eight, although only
    // seven bytes are left.
    EXPECT_EQ(port.read_sizes, (std::vector<size_t>{1, 8}));
}

struct AddressRow {
    const char* what;
    uint8_t sysnum;
    bool sent;
};

class NeverBroadcast : public EchoLine, public ::testing::WithParamInterface<AddressRow> {};

// Addresses 1 to 247 are sent to; 0 and 248 upwards are not. Both kinds end in no_answer on this
// silent port, so only port.written tells them apart.
TEST_P(NeverBroadcast, OnlyDeviceAddressesGoOut) {
    const AddressRow& row = GetParam();
    ls.sysnum = row.sysnum;
    port.silent();
    EXPECT_EQ(master.read_address(master.settings().sysnum), rc::no_answer);
    const uint16_t value = 3;
    master.write_registers(master.settings().sysnum, reg::res, 1, &value);
    EXPECT_EQ(master.check_answer_write(reg::res, 1), rc::no_answer);
    // One read and one write request, or neither.
    EXPECT_EQ(port.written.size(), row.sent ? 2u : 0u);
    EXPECT_TRUE(fp.messages.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, NeverBroadcast,
                         ::testing::Values(AddressRow{"broadcast 0", 0, false}, AddressRow{"lowest 1", 1, true},
                                           AddressRow{"highest 247", 247, true}, AddressRow{"248", 248, false},
                                           AddressRow{"255", 255, false}),
                         [](const auto& row) { return row_name(row.param.what); });

}  // namespace
