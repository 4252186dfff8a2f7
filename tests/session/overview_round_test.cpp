// The line overview's turns without a window: each device at its own speed,
// what is read once and what every turn, and a port that fails.
#include <cerrno>

#include "link/speed_table.h"
#include "session/overview_round.h"
#include "session_line.h"

namespace {

struct OverviewRound : SessionLine {
    OverviewRound()
        : SessionLine({"addr=3,baud=9600,name=TOREM3,version=V1.02 a", "addr=12,baud=19200,name=TOREM9"}) {
        adr_scor[3] = 2;
        adr_scor[12] = 3;
        adr_scor[20] = 2;  // found once, silent now
        core.settings.sysnum = 3;
    }
    // One round: every device's turn, in address order.
    bool round(std::vector<OverviewDevice>& devices) {
        for (OverviewDevice& device : devices)
            if (!turns.poll(device)) return false;
        return true;
    }
    OverviewTurns turns{core, observer};
};

TEST_F(OverviewRound, AskEachDeviceAtItsOwnSpeedItsNameVersionAndSettingsOnceThenItsMeasurementsEachRound) {
    std::vector<OverviewDevice> devices = devices_on_line(adr_scor, core.settings);
    ASSERT_EQ(devices.size(), 3u);
    ASSERT_TRUE(round(devices));
    ASSERT_TRUE(round(devices));
    const auto once = [](uint32_t baud, uint8_t a) {
        return std::vector<std::string>{request(baud, a, 4, 0x0010, 13), request(baud, a, 4, 0x0200, 3),
                                        request(baud, a, 4, 0x020A, 5), request(baud, a, 3, 0x0A00, 8)};
    };
    std::vector<std::string> expected = joined(once(9600, 3), once(19200, 12));
    expected.push_back(request(9600, 20, 4, 0x0010, 13));
    for (auto [baud, a] : {std::pair{9600u, 3}, {19200u, 12}, {9600u, 20}})
        expected.push_back(request(baud, static_cast<uint8_t>(a), 4, 0x0010, 13));
    EXPECT_EQ(wire, expected);
    EXPECT_EQ(observer.exchanges, static_cast<int>(expected.size()));

    EXPECT_EQ(devices[0].name, "TOREM3");
    EXPECT_EQ(devices[0].version, "V1.02 a");
    EXPECT_TRUE(devices[1].measured && devices[1].settings_read && !devices[1].silent);
    EXPECT_TRUE(devices[2].silent);
    EXPECT_EQ(devices[2].failures, 2u);
    EXPECT_EQ(devices[2].failure_text, "не дождались ответа");
    EXPECT_FALSE(devices[2].last_answer);
    // The overview asks each device at its address: the PC side's stays.
    EXPECT_EQ(core.settings.sysnum, 3);
}

TEST_F(OverviewRound, KeysAreReadEachTurnWhenWanted) {
    std::vector<OverviewDevice> devices = devices_on_line(adr_scor, core.settings);
    devices.resize(1);
    turns.set_read_keys(true);
    ASSERT_TRUE(round(devices));
    EXPECT_EQ(wire.back(), request(9600, 3, 1, 0x0000, 8));
    EXPECT_TRUE(devices[0].keys_read);
}

// A port that stops working looks like a silent device to a reception; the
// turn tells them apart and says which.
TEST_F(OverviewRound, APortThatFailsEndsTheRoundWithItsReason) {
    std::vector<OverviewDevice> devices = devices_on_line(adr_scor, core.settings);
    ASSERT_TRUE(turns.poll(devices[0]));
    line.port().close();  // the adapter is gone
    EXPECT_FALSE(turns.poll(devices[0]));
    EXPECT_EQ(turns.failure(), "порт COM1 не работает (ошибка " + std::to_string(EBADF) + ")");
}

}  // namespace
