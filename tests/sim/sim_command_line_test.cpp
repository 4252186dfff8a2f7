// torem-sim's command line: what it refuses, and that it says why.
#include <gtest/gtest.h>

#include "sim_process.h"

namespace {

// One refused command: the arguments handed to the sim, and a fragment its error text must
// contain, so the rest of the wording may change freely.
struct BadCommandLine {
    std::vector<std::string> args;
    const char* message;  // part of what the sim must say on stderr
};

// Each row breaks one rule and keeps the rest valid, so that the expected message is the one that
// comes out. Limits are probed just outside: addresses 0 and 248 around 1..247. -1 counts as not a
// number, so a sign is not accepted at all. СЛИШКОМ is 7 characters but 14 bytes in UTF-8, while
// 日本 is short enough and fails only on its characters. Two devices that differ only in name still
// clash.
const BadCommandLine kBad[] = {
    {{"--device", "addr=5"}, "--link PATH is required"},
    {{"--link", "/tmp/x"}, "at least one --device is required"},
    {{"--link", "/tmp/x", "--device", "baud=9600"}, "addr= is required"},
    {{"--link", "/tmp/x", "--device", "addr=0"}, "addr is out of 1..247"},
    {{"--link", "/tmp/x", "--device", "addr=248"}, "addr is out of 1..247"},
    {{"--link", "/tmp/x", "--device", "addr=-1"}, "addr is not a number"},
    {{"--link", "/tmp/x", "--device", "addr=5,baud=14400"}, "baud is none of"},
    {{"--link", "/tmp/x", "--device", "addr=5,parity=3"}, "parity is out of 0..2"},
    {{"--link", "/tmp/x", "--device", "addr=5,stop=0"}, "stop is out of 1..2"},
    {{"--link", "/tmp/x", "--device", "addr=5,name=СЛИШКОМ"}, "name is longer than 6 characters"},
    {{"--link", "/tmp/x", "--device", "addr=5,name=日本"}, "name has a character that Windows-1251 cannot hold"},
    {{"--link", "/tmp/x", "--device", "addr=5,izmproc=abc"}, "izmproc is not a number"},
    {{"--link", "/tmp/x", "--device", "addr=5,hr:0x0800=7"}, "is an interface register"},
    {{"--link", "/tmp/x", "--device", "addr=5,ir:0x10000=1"}, "needs a register address"},
    {{"--link", "/tmp/x", "--device", "addr=5,exception=10:twice"}, "takes :once or :always"},
    {{"--link", "/tmp/x", "--device", "addr=5,silent=1"}, "silent takes no value"},
    {{"--link", "/tmp/x", "--device", "addr=5,stray"}, "stray needs a value"},
    {{"--link", "/tmp/x", "--device", "addr=5,loud"}, "loud is not a device option"},
    {{"--link", "/tmp/x", "--device", "addr=5,addr=6"}, "addr is given twice"},
    {{"--link", "/tmp/x", "--device", "addr=5,silent,silent"}, "silent is given twice"},
    {{"--link", "/tmp/x", "--device", "addr=5", "--device", "addr=5,name=ДВОЙН"}, "would answer the same requests"},
    {{"--link", "/tmp/x", "--turnaround", "fast", "--device", "addr=5"}, "--turnaround needs milliseconds"},
    {{"--link", "/tmp/x", "--verbose", "--device", "addr=5"}, "unknown option --verbose"},
};

TEST(SimCommandLine, RefusesBadArgumentsWithAReason) {
    for (const auto& c : kBad) {
        SCOPED_TRACE(c.message);
        const auto run = run_sim_to_end(c.args);
        // Status 2 stands for refused arguments; a link that cannot be taken over ends with 1
        // instead.
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("ready"), std::string::npos);
    }
}

// Counterpart of the "would answer the same requests" row: the same address is accepted once the
// speeds differ. The constructor throws when the sim does not get ready, so building the temporary
// is the whole check.
TEST(SimCommandLine, SameAddressAtAnotherSpeedIsAnotherDevice) {
    EXPECT_NO_THROW(SimProcess({"--device", "addr=5", "--device", "addr=5,baud=19200"}));
}

TEST(SimCommandLine, HelpDocumentsTheOptions) {
    // Requested help is a success: status 0 and text on stdout, where refusals exit with 2 and
    // write to stderr.
    const auto run = run_sim_to_end({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* word : {"--link", "--device", "--log", "--turnaround", "--request-wire", "addr=", "baud=", "parity=",
                             "stop=", "name=", "version=", "hr:", "ir:", "silent", "stray=", "bad_crc", "exception=",
                             "reply_addr=", "report_addr=", "bad_echo", "--echo", "PARODD"})
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
}

TEST(SimCommandLine, NotReadyIsReportedWithTheSimsOwnWords) {
    try {
        SimProcess sim({"--device", "addr=300"});
        // Reached only if the constructor did not throw. The exception has to carry the sim's
        // stderr text, or a failed start in any other test would give no reason.
        FAIL() << "the sim got ready with a bad address";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("addr is out of 1..247"), std::string::npos) << e.what();
    }
}

}  // namespace
