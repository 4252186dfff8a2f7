// SIGINT and SIGTERM while a verb talks to the line: a scan ends after the
// current address on the first SIGINT and at once on the second; SIGTERM
// ends any verb with nothing sent after it.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "cli_process.h"
#include "cli_wire.h"
#include "session/searches.h"

namespace {

const std::string kDevice3 = "addr=3,baud=9600,name=TOREM3,version=V1.00";
const std::string kDevice40 = "addr=40,baud=9600,name=TORE40,version=V1.00";

bool wait_heard(const SimProcess& sim, std::size_t count) {
    for (int i = 0; i < 2000; ++i) {
        if (heard(sim).size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool is_prefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

struct ScanOfTwo : ::testing::Test {
    SimProcess sim{{"--device", kDevice3, "--device", kDevice40}};
    // The whole number search's wire, with device 3's name and version read after its probe.
    std::vector<std::string> whole = [] {
        std::vector<std::string> w = session_wire({kDevice3, kDevice40}, [](SessionLine& t) {
            ISearchView view;
            search_addresses(t.core, t.adr_scor, SearchMode::number, view);
        });
        w.insert(w.begin() + 3, {hex_text(read_request(3, 4, 0x0200, 3)), hex_text(read_request(3, 4, 0x020A, 5))});
        return w;
    }();
    CliProcess scan{{"scan", "--port", sim.link_path(), "--speed", "9600", "--json"}};
};

TEST_F(ScanOfTwo, TheFirstSigintEndsTheSearchAfterTheCurrentAddressWithWhatWasFound) {
    ASSERT_TRUE(wait_heard(sim, 12));
    scan.signal(SIGINT);
    EXPECT_EQ(scan.wait(), 130) << scan.err();
    EXPECT_EQ(scan.out(), "{\"address\":3,\"speed\":9600,\"name\":\"TOREM3\",\"version\":\"V1.00\"}\n");
    const std::vector<std::string> sent = heard(sim);
    EXPECT_TRUE(is_prefix(sent, whole));
    // The address in progress was finished, and no further one was begun.
    EXPECT_GE(sent.size(), 12u);
    EXPECT_LT(sent.size(), 40u);
}

TEST_F(ScanOfTwo, ASecondSigintAbandonsAtOnce) {
    ASSERT_TRUE(wait_heard(sim, 12));
    scan.signal(SIGINT);
    scan.signal(SIGINT);
    EXPECT_EQ(scan.wait(), 130) << scan.err();
    EXPECT_TRUE(is_prefix(heard(sim), whole));
    EXPECT_EQ(scan.out().find("\"address\":40"), std::string::npos);
}

TEST_F(ScanOfTwo, SigtermEndsTheSearchWithoutAnotherRequest) {
    ASSERT_TRUE(wait_heard(sim, 12));
    scan.signal(SIGTERM);
    const std::size_t at_signal = heard(sim).size();
    EXPECT_EQ(scan.wait(), 143) << scan.err();
    const std::vector<std::string> sent = heard(sim);
    EXPECT_TRUE(is_prefix(sent, whole));
    // At most the request already on its way when the signal came.
    EXPECT_LE(sent.size(), at_signal + 1);
}

TEST(WatchSignals, SigtermDuringThePeriodEndsTheWatchWithNothingSentAfterIt) {
    SimProcess sim({"--device", "addr=5,baud=9600"});
    CliProcess watch({"watch", "--port", sim.link_path(), "--address", "5", "--speed", "9600", "--period", "60"});
    ASSERT_TRUE(wait_heard(sim, 7));  // the address read and the six reads of one full query
    // The reading printed: the watch is in its period, not in an exchange.
    for (int i = 0; i < 2000 && watch.out_lines().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    watch.signal(SIGTERM);
    EXPECT_EQ(watch.wait(), 143) << watch.err();
    EXPECT_EQ(heard(sim).size(), 7u);
    // The header and one reading, then the statistics: their header, the device's and the line's.
    EXPECT_EQ(watch.out_lines().size(), 2u + 3u) << watch.out();
}

TEST(WatchSignals, SigintEndsTheWatchWithStatus130) {
    SimProcess sim({"--device", "addr=5,baud=9600"});
    CliProcess watch({"watch", "--port", sim.link_path(), "--address", "5", "--speed", "9600", "--period", "60", "--json"});
    ASSERT_TRUE(wait_heard(sim, 7));
    for (int i = 0; i < 2000 && watch.out_lines().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    watch.signal(SIGINT);
    EXPECT_EQ(watch.wait(), 130) << watch.err();
    EXPECT_TRUE(json_lines_parse(watch.out())) << watch.out();
    EXPECT_EQ(heard(sim).size(), 7u);
}

}  // namespace
