// The line overview's poller without widgets: which devices it polls, and a
// port that fails, on the fake port.
#include <QSignalSpy>
#include <QTest>

#include <cerrno>

#include "fakes/core_fixture.h"
#include "link/speed_table.h"
#include "overview/line_poller.h"

namespace {

struct DevicesCase {
    const char* what;
    std::vector<std::pair<uint8_t, uint8_t>> known;  // address, speed code
    uint8_t sysnum;
    uint32_t baud;  // the PC side's one speed
    std::vector<std::pair<uint8_t, uint8_t>> polled;
};

TEST(LinePollerDevices, EachKnownAddressAndTheCurrentOneAtTheSpeedTheMainWindowTalksToIt) {
    const DevicesCase cases[] = {
        {"current among the known", {{3, 2}, {7, 2}}, 7, 9600, {{3, 2}, {7, 2}}},
        // The user may have chosen another speed since the device's was remembered.
        {"current found at another speed", {{3, 2}, {12, 2}}, 12, 19200, {{3, 2}, {12, 3}}},
        {"current not known yet", {{3, 2}}, 5, 115200, {{3, 2}, {5, 6}}},
        {"current at a speed outside the table, known from a search", {{5, 1}}, 5, 14400, {{5, 1}}},
        {"current at a speed outside the table, unknown", {}, 5, 14400, {}},
        {"known at the top of the range", {{247, 4}}, 1, 9600, {{1, 2}, {247, 4}}},
    };
    for (const DevicesCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<uint8_t, 248> adr_scor{};
        for (auto [address, code] : c.known) adr_scor[address] = code;
        TLinkSettings s;
        s.sysnum = c.sysnum;
        s.baud = c.baud;
        std::vector<std::pair<uint8_t, uint8_t>> polled;
        for (const OverviewRow& row : LinePoller::devices_on_line(adr_scor, s)) polled.emplace_back(row.address, row.speed_code);
        EXPECT_EQ(polled, c.polled);
    }
}

struct PollerOnFakePort : CoreFixture {
    std::array<uint8_t, 248> adr_scor{};
    int exclusive_runs = 0;
    SilentObserver shown;
    OverviewLine line() {
        return OverviewLine{core, adr_scor,
                            [this](const std::function<void()>& body) {
                                ++exclusive_runs;
                                body();
                                return true;
                            },
                            shown};
    }
};

TEST_F(PollerOnFakePort, APortThatWillNotOpenStopsTheRoundWithOneMessage) {
    adr_scor[3] = 2;
    adr_scor[7] = 2;
    adr_scor[12] = 3;
    ls.sysnum = 3;
    port.open_errors["/fake/com1"] = ENOENT;
    LinePoller poller(line());
    QSignalSpy failures(&poller, &LinePoller::port_failed);
    QSignalSpy rounds(&poller, &LinePoller::round_finished);

    poller.start(10);
    QTest::qWait(100);

    EXPECT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.at(0).at(0).toString().contains("COM1")) << failures.at(0).at(0).toString().toStdString();
    EXPECT_EQ(fp.messages.shown.size(), 1u);  // the link's own, from setting the port up
    EXPECT_EQ(rounds.size(), 0);
    EXPECT_FALSE(poller.running());
    EXPECT_EQ(exclusive_runs, 1);
    EXPECT_TRUE(port.written.empty());
}

TEST_F(PollerOnFakePort, TheSpeedIsSetOnlyWhenItChangesAndEachDeviceIsAskedAtItsOwn) {
    adr_scor[3] = 2;
    adr_scor[12] = 3;
    ls.sysnum = 3;
    LinePoller poller(line());
    QSignalSpy rounds(&poller, &LinePoller::round_finished);
    poller.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rounds.size() >= 2; }, 5000));
    poller.stop();
    // Every device silent: one measurement read each per round, nothing else,
    // and one port set-up per speed change (two per round).
    ASSERT_GE(port.written.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(port.written[i][0], i % 2 == 0 ? 3 : 12) << i;
        EXPECT_EQ(port.written[i][1], 4) << i;
    }
    EXPECT_EQ(port.opened.size(), port.written.size());
    EXPECT_EQ(poller.rows()[1].failures, static_cast<unsigned>(rounds.size()));
    EXPECT_TRUE(fp.messages.shown.empty());
}

}  // namespace
