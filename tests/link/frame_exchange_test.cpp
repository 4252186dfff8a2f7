/*
 * Fixes, byte by byte and millisecond by millisecond, how the link sends a frame and receives a
 * reply, using a fake port, clock, sleep and keyboard. FrameExchange covers the ordinary
 * reception, which hunts for the device's address in single-byte reads and then fetches the rest
 * in one. SearchReceive covers the shorter reception used when searching for a device, which the X
 * key can abandon. Each test scripts the port first, runs one exchange and then checks read sizes,
 * pauses, status and buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/core_fixture.h"

namespace {
// 05 03 02 00 05 + CRC: the reply to a one-register read at address 5.
std::vector<uint8_t> one_register_reply() { return CoreFixture::with_crc({0x05, 0x03, 0x02, 0x00, 0x05}); }
}  // namespace

struct FrameExchange : CoreFixture {
    void SetUp() override { open_at_speed_code(2); }

    // Sends a one-register read and receives the reply; returns the receive's duration in ms.
    double exchange_one_register() {
        master.build_read_request(master.settings().sysnum, 3, 0x0800, 1);
        link.send_packet(ex.tx, ex.tx_len);
        // Cleared after the send, and the clock is read after it too, so that sizes and duration
        // belong to the reception alone.
        port.read_sizes.clear();
        const double start = fp.clock.now_ms();
        // Seven bytes are expected: address, function, byte count, two of data and two of CRC.
        link.receive_packet(ex.rx, ex.rx_count, 7);
        return fp.clock.now_ms() - start;
    }
};

TEST_F(FrameExchange, SendDiscardsPausesWritesAndPauses) {
    // Buffers are filled from index 1, so the eight-byte frame takes tx[1] to tx[8] and these are
    // the two bytes behind it. They are made non-zero to show that they get cleared.
    ex.tx[9] = ex.tx[10] = 0xAA;
    master.build_read_request(master.settings().sysnum, 3, 0x0800, 1);
    port.silent();
    link.send_packet(ex.tx, ex.tx_len);
    EXPECT_EQ(port.discards, 1);
    EXPECT_EQ(fp.sleep.sleeps, (std::vector<unsigned>{4, 5}));
    ASSERT_EQ(port.written.size(), 1u);
    EXPECT_EQ(port.written[0], (std::vector<uint8_t>{0x05, 0x03, 0x08, 0x00, 0x00, 0x01, 0x87, 0xEE}));
    EXPECT_EQ(ex.tx[9], 0);  // the two bytes after the frame are cleared
    EXPECT_EQ(ex.tx[10], 0);
}

TEST_F(FrameExchange, WriteOnClosedPortReportsTheError) {
    port.close();
    link.send_packet(ex.tx, 8);
    EXPECT_EQ(fp.messages.shown, (std::vector<std::string>{"ошибка при передаче= 9"}));
}

TEST_F(FrameExchange, SilentDeviceIsGivenUpAfterSixReadsAnd108Ms) {
    port.silent();
    const double took = exchange_one_register();
    EXPECT_EQ(port.read_sizes, std::vector<size_t>(6, 1));
    // Two attempts of three single-byte reads, 18 ms each.
    EXPECT_DOUBLE_EQ(took, 108.0);
    EXPECT_EQ(link.link_status(), 2);
    EXPECT_EQ(ex.rx_count, 0);
    EXPECT_EQ(ex.rx[0], 0);
    // The receive buffer is filled with 0x2E beforehand, so bytes of an earlier reply cannot pass
    // for new ones.
    for (unsigned i = 1; i <= 32; ++i) EXPECT_EQ(ex.rx[i], 0x2E) << i;
}

TEST_F(FrameExchange, ReplyIsReadAfterTheByteGapSleep) {
    port.reply(one_register_reply());
    exchange_one_register();
    EXPECT_EQ(link.link_status(), 0);
    EXPECT_EQ(fp.sleep.sleeps.back(), 14u);  // 2 ms x 7 expected bytes
    // The second read asks for all seven bytes although the first one already took the address.
    EXPECT_EQ(port.read_sizes, (std::vector<size_t>{1, 7}));
    EXPECT_EQ(received(), one_register_reply());
}

struct StrayCase {
    int stray;
    uint8_t status;
    size_t reads_before_bulk;  // single-byte reads
    bool reply_read;
};

class StrayBytes : public FrameExchange, public ::testing::WithParamInterface<StrayCase> {};

// Each attempt makes up to three single-byte reads. Status 0 means the address came in the first
// attempt, 1 in the second, 2 in neither. With three stray bytes the first attempt uses them up
// and the fourth read finds 05: status 1. With six, all six reads get strays and no bulk read
// follows.
TEST_P(StrayBytes, AddressHuntSkipsAtMostTwoBytesPerAttempt) {
    const StrayCase c = GetParam();
    std::vector<uint8_t> bytes(static_cast<size_t>(c.stray), 0x00);
    auto reply = one_register_reply();
    bytes.insert(bytes.end(), reply.begin(), reply.end());
    port.reply(bytes);
    exchange_one_register();
    EXPECT_EQ(link.link_status(), c.status);
    const auto singles = static_cast<size_t>(std::count(port.read_sizes.begin(), port.read_sizes.end(), 1u));
    EXPECT_EQ(singles, c.reads_before_bulk);
    if (c.reply_read) {
        EXPECT_EQ(received(), reply);
    } else {
        // The third read of the second attempt got one byte (a stray 00).
        EXPECT_EQ(ex.rx_count, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, StrayBytes,
                         ::testing::Values(StrayCase{0, 0, 1, true}, StrayCase{1, 0, 2, true},
                                           // a match on the third read ends the first attempt too
                                           StrayCase{2, 0, 3, true}, StrayCase{3, 1, 4, true},
                                           StrayCase{4, 1, 5, true}, StrayCase{5, 1, 6, true},
                                           StrayCase{6, 2, 6, false}),
                         [](const auto& row) { return std::to_string(row.param.stray) + "stray"; });

// Same request as above, but this reception is given no expected length.
struct SearchReceive : FrameExchange {
    void receive() {
        master.build_read_request(master.settings().sysnum, 3, 0x0800, 1);
        link.send_packet(ex.tx, ex.tx_len);
        port.read_sizes.clear();
        link.receive_packet_search(ex.rx, ex.rx_count);
    }
};

// Silence ends differently here than in receive_packet(): four reads instead of six, status 1
// instead of 2, and a count of 1 instead of 0.
TEST_F(SearchReceive, SilentDeviceGivesStatusOneAndCountOne) {
    port.silent();
    receive();
    EXPECT_EQ(link.link_status(), 1);
    EXPECT_EQ(ex.rx_count, 1);
    EXPECT_EQ(ex.rx[1], 0x2E);
    EXPECT_EQ(port.read_sizes, std::vector<size_t>(4, 1));
}

TEST_F(SearchReceive, AnsweringDeviceReadsSixMoreBytesWithoutSleeping) {
    port.reply(one_register_reply());
    receive();
    EXPECT_EQ(link.link_status(), 0);
    EXPECT_EQ(fp.sleep.sleeps, (std::vector<unsigned>{4, 5}));  // only the send's pauses
    // Six is exactly what remains of a seven-byte reply after its address.
    EXPECT_EQ(port.read_sizes, (std::vector<size_t>{1, 6}));
    EXPECT_EQ(received(), one_register_reply());
}

// Status 2 with count 0 keeps a closed port apart from a silent device, which gives 1 and 1.
TEST_F(SearchReceive, ClosedPortGivesStatusTwo) {
    port.close();
    link.receive_packet_search(ex.rx, ex.rx_count);
    EXPECT_EQ(link.link_status(), 2);
    EXPECT_EQ(ex.rx_count, 0);
}

TEST_F(SearchReceive, XPressedBeforeTheReceptionIsDiscarded) {
    // X counts as down on the first query only, whose answer is thrown away, so an old key press
    // does not end the search.
    fp.keys.on_query = [](Key k, int n) { return k == Key::X && n == 1; };
    port.silent();
    EXPECT_NO_THROW(receive());
    EXPECT_EQ(link.link_status(), 1);
}

TEST_F(SearchReceive, XPressedDuringTheSecondAttemptAbandonsTheSearch) {
    fp.keys.on_query = [](Key k, int n) { return k == Key::X && n == 2; };
    port.silent();
    EXPECT_THROW(receive(), SearchAborted);
    // The status is already set when the exception leaves the reception.
    EXPECT_EQ(link.link_status(), 1);
}

TEST_F(SearchReceive, AnsweringDeviceIsNeverInterrupted) {
    // Every query reports a key down, yet a reply in the first attempt ends the reception before a
    // press can count.
    fp.keys.on_query = [](Key, int) { return true; };
    port.reply(one_register_reply());
    EXPECT_NO_THROW(receive());
    EXPECT_EQ(link.link_status(), 0);
}
