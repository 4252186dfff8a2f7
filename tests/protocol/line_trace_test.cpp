// The trace of the line: what each kind of exchange writes, on a fake port.
#include <fstream>
#include <cctype>

#include "fakes/core_fixture.h"
#include "protocol/line_trace.h"
#include "protocol/probe.h"
#include "protocol/result_codes.h"

namespace {
enum class Run { address_read, probe, probe_abandoned };

struct TraceRow {
    const char* name;
    Run run;
    std::vector<uint8_t> reply;  // empty: silent
    std::vector<std::string> lines;  // after the time stamp
    bool hangs_up = false;           // the peer closes after the reply's bytes
};

class LineTraceTest : public CoreFixture, public ::testing::WithParamInterface<TraceRow> {};

// "2026-12-15 14:38:14.123 ": digits where the pattern has 9.
bool has_time_stamp(const std::string& line) {
    static const std::string pattern = "9999-99-99 99:99:99.999 ";
    if (line.size() < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != pattern[i]) return false;
    return true;
}

std::vector<std::string> trace_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(has_time_stamp(line)) << line;
        lines.push_back(line.substr(std::min<std::size_t>(line.size(), 24)));
    }
    return lines;
}
}  // namespace

TEST_P(LineTraceTest, WritesOneLinePerFrameWithTheOutcome) {
    const TraceRow& row = GetParam();
    const std::string path = ::testing::TempDir() + "/line_trace_" + row.name + ".trace";
    std::remove(path.c_str());
    {
        LineTrace trace;
        ASSERT_EQ(trace.open(path), "");
        link.set_observer(&trace);
        open_at_speed_code(2);
        port.hangs_up = row.hangs_up;
        if (row.reply.empty())
            port.silent();
        else
            port.reply(row.reply);
        ls.sysnum = 5;
        switch (row.run) {
            case Run::address_read: master.read_address(master.settings().sysnum); break;
            case Run::probe: probe_address(master, 5); break;
            case Run::probe_abandoned:
                fp.keys.on_query = [](Key k, int n) { return k == Key::X && n == 2; };
                EXPECT_THROW(probe_address(master, 5), SearchAborted);
                break;
        }
    }
    EXPECT_EQ(trace_lines(path), row.lines);
}

const TraceRow kTraceRows[] = {
    {"AnsweredRead", Run::address_read, {0x05, 0x03, 0x02, 0x00, 0x05, 0x89, 0x87},
     {"COM1 /fake/com1 9600 -> 05 03 08 00 00 01 87 EE",
      "COM1 /fake/com1 9600 <- 05 03 02 00 05 89 87 | 0 \"ОК: нет ошибок\""}},
    {"BadCrc", Run::address_read, {0x05, 0x03, 0x02, 0x00, 0x05, 0x89, 0x88},
     {"COM1 /fake/com1 9600 -> 05 03 08 00 00 01 87 EE",
      "COM1 /fake/com1 9600 <- 05 03 02 00 05 89 88 | 6 неверная контрольная сумма"}},
    {"SilentDevice", Run::address_read, {},
     {"COM1 /fake/com1 9600 -> 05 03 08 00 00 01 87 EE",
      "COM1 /fake/com1 9600 <- нет ответа | 11 не дождались ответа"}},
    // A search's reception that finds nobody leaves one unfilled buffer byte
    // and status 1; the probe returns without a check, so the line ends bare.
    {"SilentProbe", Run::probe, {},
     {"COM1 /fake/com1 9600 -> 05 03 08 00 00 01 87 EE", "COM1 /fake/com1 9600 <- 2E [статус 1]"}},
    {"ProbeAnswered", Run::probe, {0x05, 0x03, 0x02, 0x00, 0x05, 0x89, 0x87},
     {"COM1 /fake/com1 9600 -> 05 03 08 00 00 01 87 EE",
      "COM1 /fake/com1 9600 <- 05 03 02 00 05 89 87 | 0 \"ОК: нет ошибок\""}},
    // Every byte received is shown, those the hunt for the address byte
    // passed over marked as such.
    {"ReplyFromAnotherAddressHuntedPast", Run::address_read, {0x06, 0x03, 0x02, 0x00, 0x05, 0xCD, 0x87},
     {"COM1 /fake/com1 9600 -> 05 03 08 00 00 01 87 EE",
      "COM1 /fake/com1 9600 <- [пропущено: 06 03 02 00] 05 CD 87 [статус 1] | 9 совсем не та функция в ответном сообщении"}},
    {"NoAddressByteAmongSix", Run::address_read, {0x06, 0x03, 0x02, 0x00, 0x38, 0x0C, 0x56},
     {"COM1 /fake/com1 9600 -> 05 03 08 00 00 01 87 EE",
      "COM1 /fake/com1 9600 <- [пропущено: 06 03 02 00 38] 0C (нет ответа) | 11 не дождались ответа"}},
    // A peer that closes in the middle of a reply: what came is shown.
    {"CutShortAfterTheAddressByte", Run::address_read, {0x05, 0x03, 0x02},
     {"COM1 /fake/com1 9600 -> 05 03 08 00 00 01 87 EE",
      "COM1 /fake/com1 9600 <- 05 03 02 | 6 неверная контрольная сумма"},
     true},
    {"CutShortBeforeTheAddressByte", Run::address_read, {0x06, 0x03},
     {"COM1 /fake/com1 9600 -> 05 03 08 00 00 01 87 EE",
      "COM1 /fake/com1 9600 <- [пропущено: 06 03] (нет ответа) | 11 не дождались ответа"},
     true},
    {"ProbeAbandonedByX", Run::probe_abandoned, {},
     {"COM1 /fake/com1 9600 -> 05 03 08 00 00 01 87 EE",
      "COM1 /fake/com1 9600 <- нет ответа | прервано клавишей X"}},
};
INSTANTIATE_TEST_SUITE_P(Rows, LineTraceTest, ::testing::ValuesIn(kTraceRows),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

TEST(LineTraceFile, CannotBeOpenedSaysWhy) {
    LineTrace trace;
    const std::string error = trace.open("/nonexistent-folder/line.trace");
    EXPECT_NE(error.find("/nonexistent-folder/line.trace: "), std::string::npos) << error;
    EXPECT_FALSE(trace.is_open());
}

namespace {
struct TraceSummary : CoreFixture {};

// A trace given the line's counters starts with the line's totals so far
// and ends with each device's and the line's, from the same counts.
TEST_F(TraceSummary, HeaderAndEndLinesSumUpTheCounters) {
    const std::string path = ::testing::TempDir() + "/line_trace_summary.trace";
    std::remove(path.c_str());
    LineTrace trace;
    ASSERT_EQ(trace.open(path), "");
    link.set_observer(&trace);
    open_at_speed_code(2);
    trace.set_health(&core.health);
    port.reply({0x05, 0x03, 0x02, 0x00, 0x05, 0x89, 0x87});
    port.silent();
    EXPECT_EQ(master.read_address(5), rc::ok);
    EXPECT_EQ(master.read_address(5), rc::no_answer);
    trace.finish();
    link.set_observer(nullptr);

    std::ifstream in(path);
    std::vector<std::string> summaries;
    int frames = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# ", 0) != 0) {
            ++frames;
            continue;
        }
        EXPECT_TRUE(has_time_stamp(line.substr(2))) << line;
        summaries.push_back(line.substr(std::min<std::size_t>(line.size(), 2 + 24)));
    }
    EXPECT_EQ(frames, 4);
    // The reply: 1 ms turnaround and 7 bytes, the first as read and the rest at 9600 bit/s.
    EXPECT_EQ(summaries,
              (std::vector<std::string>{
                  "начало: линия: запросов 0, ответов 0, нет ответа 0, CRC 0, исключений 0, прочих 0, байт вне ответов 0",
                  "конец: прибор 5 9600: запросов 2, ответов 1 (50.0 %), нет ответа 1, CRC 0, исключений 0, прочих 0, "
                  "время ответа мин/медиана/95%/макс, мс: 8.3/8.3/8.3/8.3",
                  "конец: линия: запросов 2, ответов 1 (50.0 %), нет ответа 1, CRC 0, исключений 0, прочих 0, "
                  "время ответа мин/медиана/95%/макс, мс: 8.3/8.3/8.3/8.3, байт вне ответов 0"}));
}
}  // namespace
