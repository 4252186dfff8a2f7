// The three searches and the answer check without a window: every probe on
// the wire with the speed it went out at, the speeds remembered, the device
// the search leaves current, and what the view was shown.
#include "link/serial_link.h"
#include "link/speed_table.h"
#include "session/activation.h"
#include "session/searches.h"
#include "session_line.h"

namespace {

std::string probe(uint32_t baud, uint8_t address) { return SessionLine::request(baud, address, 3, 0x0800, 1); }

struct RecordingSearchView : ISearchView {
    void address_probed(uint8_t address, uint8_t code) override {
        if (code) events.push_back("found " + std::to_string(address) + " at " + std::to_string(code));
    }
    void speeds_scanned(uint8_t address, uint8_t code) override { address_probed(address, code); }
    void stopped_after(uint8_t address) override { events.push_back("Q after " + std::to_string(address)); }
    void loop_ended() override { events.push_back("loop ended"); }
    void found_device_set(uint8_t address) override { events.push_back("current " + std::to_string(address)); }
    void summary(const std::vector<uint8_t>& addresses) override {
        events.push_back("summary of " + std::to_string(addresses.size()));
    }
    std::vector<std::string> events;
};

struct Searches : SessionLine {
    Searches() : SessionLine({"addr=3,baud=9600", "addr=7,baud=9600", "addr=12,baud=19200", "addr=200,baud=115200"}) {
        set_up_port(core);
    }
    RecordingSearchView view;
};

TEST_F(Searches, NumberSearchProbesEveryAddressOnceAtThePcSidesSpeed) {
    const std::vector<uint8_t> found = search_addresses(core, adr_scor, SearchMode::number, view);
    std::vector<std::string> expected;
    for (unsigned a = 1; a <= 247; ++a) expected.push_back(probe(9600, static_cast<uint8_t>(a)));
    EXPECT_EQ(wire, expected);
    EXPECT_EQ(found, (std::vector<uint8_t>{3, 7}));
    EXPECT_EQ(first_known_address(adr_scor), 3);
    EXPECT_EQ(view.events, (std::vector<std::string>{"found 3 at 2", "found 7 at 2", "loop ended", "current 3",
                                                     "current 7", "summary of 2"}));
    // The last device found is current, at its speed, and the probed
    // addresses never passed through the PC side's address.
    EXPECT_EQ(core.settings.sysnum, 7);
    EXPECT_EQ(core.settings.baud, 9600u);
}

TEST_F(Searches, KeyQEndsTheLoopAfterTheCurrentAddress) {
    // The first query of Q forgets a press made before the search.
    fp.keys.on_query = [](Key key, int n) { return key == Key::Q && n == 1 + 4; };
    search_addresses(core, adr_scor, SearchMode::number, view);
    ASSERT_EQ(wire.size(), 4u);
    EXPECT_EQ(wire.back(), probe(9600, 4));
    EXPECT_EQ(view.events, (std::vector<std::string>{"found 3 at 2", "Q after 4", "loop ended", "current 3",
                                                     "summary of 1"}));
}

TEST_F(Searches, KeyXAbandonsTheSearchInsideASilentProbe) {
    bool pressed = false;
    line.on_request = [&](const std::vector<uint8_t>& request) {
        wire.push_back(hex_text(request));
        pressed = request[0] == 10;
    };
    fp.keys.on_query = [&](Key key, int) { return key == Key::X && pressed; };
    const uint8_t before = core.settings.sysnum;
    EXPECT_THROW(search_addresses(core, adr_scor, SearchMode::number, view), SearchAborted);
    EXPECT_EQ(wire.size(), 10u);
    EXPECT_EQ(core.settings.sysnum, before);
    EXPECT_EQ(view.events, (std::vector<std::string>{"found 3 at 2", "found 7 at 2"}));
}

TEST_F(Searches, SpeedSearchTriesTheSpeedsUpwardUntilTheAddressAnswers) {
    EXPECT_EQ(speed_search(core, adr_scor, 12), 3);
    EXPECT_EQ(wire, (std::vector<std::string>{probe(4800, 12), probe(9600, 12), probe(19200, 12)}));
    EXPECT_EQ(adr_scor[12], 3);
    EXPECT_EQ(core.settings.baud, 9600u) << "the speed found is the PC side's only when taken";
    EXPECT_EQ(use_speed(core, adr_scor[12]), 0);
    EXPECT_EQ(core.settings.baud, 19200u);
    EXPECT_EQ(core.settings.scor(), 3);
}

TEST_F(Searches, SpeedSearchOfASilentAddressTriesEverySpeedOnce) {
    EXPECT_EQ(speed_search(core, adr_scor, 9), 0);
    std::vector<std::string> expected;
    for (unsigned code = 1; code <= 6; ++code) expected.push_back(probe(speed_array[code], 9));
    EXPECT_EQ(wire, expected);
}

TEST_F(Searches, DeviceSearchScansEveryAddressUpToItsSpeedAndLeavesTheLastDeviceCurrent) {
    const std::vector<uint8_t> found = search_addresses(core, adr_scor, SearchMode::device, view);
    std::vector<std::string> expected;
    for (unsigned a = 1; a <= 247; ++a) {
        const unsigned answers_at = a == 3 || a == 7 ? 2 : a == 12 ? 3 : a == 200 ? 6 : 0;
        for (unsigned code = 1; code <= (answers_at ? answers_at : 6); ++code)
            expected.push_back(probe(speed_array[code], static_cast<uint8_t>(a)));
    }
    EXPECT_EQ(wire, expected);
    EXPECT_EQ(found, (std::vector<uint8_t>{3, 7, 12, 200}));
    EXPECT_EQ(core.settings.sysnum, 200);
    EXPECT_EQ(core.settings.baud, 115200u);
    EXPECT_EQ(view.events.back(), "summary of 4");
}

TEST_F(Searches, AnswerCheckReadsTheAddressOnce) {
    EXPECT_TRUE(answers(core, 7));
    EXPECT_FALSE(answers(core, 12)) << "12 answers at 19200 only";
    EXPECT_EQ(wire, (std::vector<std::string>{probe(9600, 7), probe(9600, 12)}));
}

// The speed each request went out at, from the wire's "9600: ..." lines.
std::vector<std::string> speeds_on(const std::vector<std::string>& wire) {
    std::vector<std::string> speeds;
    for (const std::string& line : wire) speeds.push_back(line.substr(0, line.find(':')));
    return speeds;
}

// A probe sets the port up twice: its speed's time-outs at the PC side's
// speed, then the speed probed; the search then sets up each device found.
// Only a change of the line reopens the port, while the wire stays as the
// tests above have it.
TEST_F(Searches, ThePortIsOpenedAgainOnlyWhenTheLineChanges) {
    ASSERT_EQ(line.port().opened.size(), 1u);  // the activation's
    search_addresses(core, adr_scor, SearchMode::number, view);
    EXPECT_EQ(wire.size(), 247u);
    EXPECT_EQ(line.port().opened.size(), 1u) << "every probe at the PC side's 9600";

    wire.clear();
    search_addresses(core, adr_scor, SearchMode::device, view);
    std::size_t changes = 0;
    std::string at = "9600";
    const auto line_at = [&](const std::string& speed) {
        changes += speed != at ? 1 : 0;
        at = speed;
    };
    for (const std::string& speed : speeds_on(wire)) {
        line_at("9600");
        line_at(speed);
    }
    // Then the devices found at 9600, 9600, 19200 and 115200.
    for (const char* speed : {"9600", "9600", "19200", "115200"}) line_at(speed);
    EXPECT_EQ(line.port().opened.size(), 1u + changes);
    EXPECT_LT(changes, 2 * wire.size()) << "probes at 9600 open nothing";
}

}  // namespace
