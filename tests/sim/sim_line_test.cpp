// torem-sim as a line: who answers at which settings, how frames are cut out
// of the byte stream, the link's life and the frame log.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <thread>

#include "fakes/row_name.h"
#include "raw_port.h"
#include "rtu_frames.h"
#include "sim_process.h"

namespace {

using namespace std::chrono_literals;

struct LineCase {
    const char* device;
    uint32_t baud;
    unsigned stopbits;
    unsigned parity;  // what the tool asks; the pty shows only odd or not odd
    bool answers;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.device << " on a line at " << c.baud << " bit/s, " << c.stopbits << " stop, parity " << c.parity;
}

const LineCase kLineCases[] = {
    {"addr=5,baud=9600", 9600, 1, 0, true},
    {"addr=5,baud=9600", 19200, 1, 0, false},
    {"addr=5,baud=9600", 4800, 1, 0, false},
    {"addr=5,baud=9600", 9600, 2, 0, false},
    {"addr=5,baud=9600", 9600, 1, 2, false},
    {"addr=5,baud=9600", 9600, 1, 1, true},  // even cannot be told from none
    {"addr=5,baud=115200,stop=2", 115200, 2, 0, true},
    {"addr=5,baud=115200,stop=2", 115200, 1, 0, false},
    {"addr=5,baud=9600,parity=2", 9600, 1, 2, true},
    {"addr=5,baud=9600,parity=2", 9600, 1, 0, false},
    {"addr=5,baud=9600,parity=1", 9600, 1, 1, true},
    {"addr=5,baud=9600,parity=1", 9600, 1, 2, false},
};

class SimLineSettings : public ::testing::TestWithParam<LineCase> {};

TEST_P(SimLineSettings, AnswersOnlyAtItsOwnSettings) {
    const auto& c = GetParam();
    SimProcess sim({"--device", c.device});
    RawPort port(sim.link_path(), c.baud, c.stopbits, c.parity);
    const auto reply = port.exchange(read_request(5, 3, 0x0800, 1));
    if (c.answers) {
        EXPECT_EQ(hex_text(reply), "05 03 02 00 05 89 87");
    } else {
        EXPECT_TRUE(reply.empty()) << hex_text(reply);
        EXPECT_TRUE(sim.wait_for_log("-- ignored: line is")) << sim.log_text();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SimLineSettings, ::testing::ValuesIn(kLineCases), [](const auto& row) {
    const auto& c = row.param;
    return row_name(std::string(c.device) + "_line_" + std::to_string(c.baud) + "_" + std::to_string(c.stopbits) +
                    "stop_parity" + std::to_string(c.parity));
});

TEST(SimLine, SeveralDevicesShareTheLine) {
    SimProcess sim({"--device", "addr=5,baud=9600", "--device", "addr=7,baud=9600", "--device",
                    "addr=5,baud=19200,name=ВТОРОЙ"});
    RawPort port(sim.link_path(), 9600);
    EXPECT_EQ(hex_text(port.exchange(read_request(5, 3, 0x0800, 1))), "05 03 02 00 05 89 87");
    EXPECT_EQ(hex_text(port.exchange(read_request(7, 3, 0x0800, 1))), hex_text(rtu_frame({7, 3, 2, 0, 7})));
    EXPECT_TRUE(port.exchange(read_request(6, 3, 0x0800, 1)).empty());
    port.set_line(19200);
    EXPECT_EQ(hex_text(port.exchange(read_request(5, 4, 0x0200, 3))),
              hex_text(rtu_frame({5, 4, 6, 0xC2, 0xD2, 0xCE, 0xD0, 0xCE, 0xC9})));
    EXPECT_TRUE(port.exchange(read_request(7, 3, 0x0800, 1)).empty());
    EXPECT_TRUE(sim.wait_for_log("-- ignored: no device at address 6"));
}

TEST(SimLine, FramesAreCutByLengthAndGap) {
    SimProcess sim({"--device", "addr=5"});
    RawPort port(sim.link_path(), 9600);
    const auto request = read_request(5, 3, 0x0800, 1);
    const std::string reply = "05 03 02 00 05 89 87";

    // Two requests in one burst: two replies.
    FrameBytes two = request;
    two.insert(two.end(), request.begin(), request.end());
    port.discard_input();
    port.write(two);
    EXPECT_EQ(hex_text(port.read_count(14, 500ms).bytes), reply + " " + reply);

    // A request in two pieces well inside the gap is one frame.
    port.discard_input();
    port.write(FrameBytes(request.begin(), request.begin() + 3));
    std::this_thread::sleep_for(500us);
    port.write(FrameBytes(request.begin() + 3, request.end()));
    EXPECT_EQ(hex_text(port.read_reply()), reply);

    // Pieces further apart than the gap are two broken frames: no answer.
    port.discard_input();
    port.write(FrameBytes(request.begin(), request.begin() + 3));
    std::this_thread::sleep_for(20ms);
    port.write(FrameBytes(request.begin() + 3, request.end()));
    EXPECT_TRUE(port.read_reply().empty());
    EXPECT_TRUE(sim.wait_for_log("in  05 03 08 -- ignored: incomplete frame"));

    // Noise ahead of a request, then the gap: the request still counts.
    port.discard_input();
    port.write({0xFF, 0x00, 0x13});
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(hex_text(port.exchange(request)), reply);

    // A bad CRC is dropped without a word, and the line serves the next request.
    auto bad = request;
    bad[7] ^= 0x40;
    EXPECT_TRUE(port.exchange(bad).empty());
    EXPECT_TRUE(sim.wait_for_log("-- ignored: bad CRC"));
    EXPECT_EQ(hex_text(port.exchange(request)), reply);
    EXPECT_EQ(sim.stop(), 0) << sim.error_text();
}

TEST(SimLine, SettingsSurviveReopeningThePort) {
    SimProcess sim({"--device", "addr=5,baud=19200,stop=2"});
    { RawPort port(sim.link_path(), 19200, 2); }
    // Reopened without setting anything: the line still runs at 19200, 2 stop bits.
    const int fd = ::open(sim.link_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B19200));
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    const auto request = read_request(5, 3, 0x0800, 1);
    ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    ::close(fd);
    // The tool is gone while the reply goes out: the sim carries on.
    std::this_thread::sleep_for(20ms);
    RawPort again(sim.link_path(), 19200, 2);
    EXPECT_EQ(hex_text(again.exchange(request)), "05 03 02 00 05 89 87");
}

TEST(SimLine, LinkIsReplacedOnlyWhenItLeadsToAPtyOrToNothing) {
    char dir_template[] = "/tmp/torem-link-XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string link = dir + "/ttyX";
    const std::string file = dir + "/mine.txt";
    { std::ofstream(file) << "keep me"; }
    const auto kept_text = [](const std::string& path) {
        std::ifstream in(path);
        std::string text;
        std::getline(in, text);
        return text;
    };
    SimProcess other({"--device", "addr=9"});
    char other_pty[256] = {};
    ASSERT_GT(::readlink(other.link_path().c_str(), other_pty, sizeof other_pty - 1), 0);

    // A link to nothing and a link to a pty (another line's) are taken over.
    for (const std::string& target : {std::string("/nonexistent/pts/99"), std::string(other_pty)}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        SimProcess sim({"--link", link, "--device", "addr=5"});
        RawPort port(link, 9600);
        EXPECT_EQ(hex_text(port.exchange(read_request(5, 3, 0x0800, 1))), "05 03 02 00 05 89 87");
        EXPECT_EQ(sim.stop(), 0);
        struct stat st {};
        EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the link outlived the sim";
    }

    // Anything else is the user's: left alone, and the sim says why it stops.
    struct Refused {
        bool as_link;  // a link to the file, or the file itself at PATH
        const char* reason;
    };
    for (const Refused r : {Refused{true, "is a symbolic link to something other than a pty"},
                            Refused{false, "exists and is not a symbolic link"}}) {
        SCOPED_TRACE(r.reason);
        if (r.as_link)
            ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
        else
            std::ofstream(link) << "keep me";
        const auto run = run_sim_to_end({"--link", link, "--device", "addr=5"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(r.reason), std::string::npos) << run.err;
        EXPECT_EQ(kept_text(link), "keep me");
        struct stat st {};
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), r.as_link);
        ::unlink(link.c_str());
    }
    EXPECT_EQ(kept_text(file), "keep me");
    ::unlink(file.c_str());
    ::rmdir(dir.c_str());
}

TEST(SimLine, LogHasOneTimedLinePerFrame) {
    SimProcess sim({"--device", "addr=5", "--device", "addr=6,baud=19200"});
    RawPort port(sim.link_path(), 9600);
    port.exchange(read_request(5, 3, 0x0800, 1));
    port.exchange(read_request(6, 3, 0x0800, 1));
    port.exchange(write_request(5, 0x0800, {8}));
    ASSERT_TRUE(sim.wait_for_log("-> now address 8"));
    const auto lines = sim.log_lines();
    ASSERT_EQ(lines.size(), 6u) << sim.log_text();
    const std::regex stamp(R"(^\d+\.\d{3} (in  |out |note ).+)");
    for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, stamp)) << l;
    EXPECT_NE(lines[0].find(" in  05 03 08 00 00 01 87 EE"), std::string::npos);
    EXPECT_NE(lines[1].find(" out 05 03 02 00 05 89 87"), std::string::npos);
    EXPECT_NE(lines[2].find(" in  " + hex_text(read_request(6, 3, 0x0800, 1)) +
                            " -- ignored: line is 9600 bit/s, 1 stop, not odd; address 6 at 19200 bit/s"),
              std::string::npos)
        << lines[2];
    EXPECT_NE(lines[4].find(" out 05 10 08 00 00 01"), std::string::npos);
    EXPECT_NE(lines[5].find(" note address 5 at 9600 bit/s, 1 stop, parity none -> now address 8"), std::string::npos);
    // Out is stamped a turnaround after in.
    const double t_in = std::stod(lines[0]);
    const double t_out = std::stod(lines[1]);
    EXPECT_GE(t_out - t_in, 0.0);
}

}  // namespace
