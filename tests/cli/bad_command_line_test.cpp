// Bad command lines and values: each ends with its status and one line
// saying what is wrong and what is allowed, before anything is sent.
#include <gtest/gtest.h>

#include "cli_process.h"
#include "cli_wire.h"
#include "sim_process.h"

namespace {

// Runs the command-line program with refused arguments, with ports that do not open and with
// --help, and checks its exit status and its output. Each table row goes through run_cli() with
// the port of one shared simulator, which at the end must have heard nothing. Refused arguments
// are expected to give status 2, a port that does not open 3, and help 0. The verb has to come
// first in `args`, because the port is inserted right behind it.
struct BadLine {
    std::vector<std::string> args;  // after the port
    int status;
    std::string message;  // a piece of the one stderr line
};

// The silence of the line is checked once, after the last row, so a failure there does not tell
// which row sent something; the simulator's log is printed to help find it.
TEST(BadCommandLine, EachIsRefusedWithItsStatusAndReasonAndNothingIsSent) {
    // The rows use a port that exists, so that a refusal cannot be put down to a port that fails
    // to open.
    SimProcess sim({"--device", "addr=5,baud=9600"});
    // Numeric rows sit mostly just outside a range, such as addresses 0 and 248 around 1 to 247,
    // or resistances 4 and 21 around 5 to 20. The row with resistance 10 and brightness 9 puts a
    // valid option before a bad one: the good value must not be sent before the bad one is found.
    const std::vector<BadLine> table = {
        {{"read", "--speed", "1234"}, 2, "--speed «1234»: допустимы скорости 4800, 9600, 19200, 38400, 57600, 115200"},
        {{"read", "--address", "0"}, 2, "--address «0»: допустимо целое от 1 до 247"},
        {{"read", "--address", "248"}, 2, "--address «248»: допустимо целое от 1 до 247"},
        {{"read", "--address", "3,7"}, 2, "--address «3,7»: один адрес от 1 до 247"},
        {{"watch", "--address", "3,x"}, 2, "--address «x»: допустимо целое от 1 до 247"},
        {{"read", "--parity", "mark"}, 2, "--parity «mark»: допустимо none, even или odd"},
        {{"read", "--stop", "3"}, 2, "--stop «3»: допустимо целое от 1 до 2"},
        {{"read", "--bogus"}, 2, "read: неизвестный параметр --bogus для read"},
        {{"read", "--all"}, 2, "неизвестный параметр --all для read"},
        {{"read", "now"}, 2, "лишний аргумент «now»"},
        {{"read", "--json=yes"}, 2, "--json не принимает значения"},
        {{"read", "--speed"}, 2, "--speed: не задано значение"},
        {{"scan", "--all", "--address", "5"}, 2, "--all и --address вместе"},
        {{"watch", "--json", "--csv"}, 2, "--json и --csv вместе"},
        {{"watch", "--period", "0"}, 2, "--period «0»: допустимо целое от 1 до 300"},
        {{"watch", "--count", "-1"}, 2, "--count «-1»: допустимо целое от 1 до 100000000"},
        {{"watch", "--stats", "0"}, 2, "--stats «0»: допустимо целое от 1 до 100000000"},
        {{"read", "--stats", "1"}, 2, "неизвестный параметр --stats для read"},
        {{"set"}, 2, "нечего записывать: задайте --resistance, --brightness, --mode или --new-address"},
        {{"set", "--resistance", "21"}, 2, "--resistance «21»: допустимо целое от 5 до 20"},
        {{"set", "--resistance", "4"}, 2, "--resistance «4»: допустимо целое от 5 до 20"},
        {{"set", "--brightness", "3"}, 2, "--brightness «3»: допустимо целое от 0 до 2"},
        {{"set", "--mode", "fast"}, 2, "--mode «fast»: допустимо percent, value или step"},
        {{"set", "--new-address", "0"}, 2, "--new-address «0»: допустимо целое от 1 до 247"},
        {{"set", "--resistance", "10", "--brightness", "9"}, 2, "--brightness «9»"},
        {{"read", "--trace", "/nonexistent/dir/trace.txt"}, 2, "файл трассировки не открывается: /nonexistent/dir/trace.txt"},
        {{"serve", "--modbus-tcp", "localhost:1502"}, 2, "--modbus-tcp «localhost:1502»: допустимо [АДРЕС:]ПОРТ"},
        {{"serve", "--modbus-tcp", "::1:1502"}, 2, "--modbus-tcp «::1:1502»: допустимо [АДРЕС:]ПОРТ"},
        {{"serve", "--allow", "5,0"}, 2, "--allow «0»: допустимо целое от 1 до 247"},
        {{"serve", "--address", "5"}, 2, "неизвестный параметр --address для serve"},
        {{"serve", "--json"}, 2, "неизвестный параметр --json для serve"},
        {{"read", "--read-only"}, 2, "неизвестный параметр --read-only для read"},
    };
    for (const BadLine& row : table) {
        std::vector<std::string> args = row.args;
        // {"read", "--speed", "1234"} becomes read --port PATH --speed 1234. A row needs at least
        // the verb, or begin() + 1 would be out of bounds. The insertion works on a copy, so
        // failure messages show the row as written in the table.
        args.insert(args.begin() + 1, {"--port", sim.link_path()});
        const CliRun run = run_cli(args);
        const std::string joined = ::testing::PrintToString(row.args);
        EXPECT_EQ(run.status, row.status) << joined << "\n" << run.err;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << joined << "\n" << run.err;
        // Exactly one newline means that the reason stands alone, with no usage text after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << joined << "\n" << run.err;
        // rfind() with position 0 can match only at the very start, so this is a test for the
        // prefix.
        EXPECT_EQ(run.err.rfind("torem: ", 0), 0u) << run.err;
        EXPECT_TRUE(run.out.empty()) << joined << "\n" << run.out;
    }
    EXPECT_TRUE(heard(sim).empty()) << sim.log_text();
}

// The verbs share one expected text, compared whole, so a change to the wording for a single verb
// fails here.
TEST(BadCommandLine, APortThatDoesNotOpenIsNamedWithItsReasonAndStatus3) {
    for (const std::string verb : {"read", "scan", "watch", "set", "serve"}) {
        std::vector<std::string> args = {verb, "--port", "/nonexistent/tty"};
        // A bare set is refused with status 2 for having nothing to write, as the table above
        // expects; a valid value lets it get as far as opening the port.
        if (verb == "set") args.insert(args.end(), {"--brightness", "1"});
        const CliRun run = run_cli(args);
        EXPECT_EQ(run.status, 3) << verb << run.err;
        EXPECT_EQ(run.err, "torem: порт COM1 = /nonexistent/tty не открывается: No such file or directory\n") << verb;
    }
    // The same report is expected for a socket address. Nothing is expected to listen on port 1 of
    // the local machine, and the reason after the colon is left unchecked.
    const CliRun gateway = run_cli({"read", "--port", "socket://127.0.0.1:1"});
    EXPECT_EQ(gateway.status, 3) << gateway.err;
    EXPECT_NE(gateway.err.find("порт COM1 = socket://127.0.0.1:1 не открывается: "), std::string::npos) << gateway.err;
}

// Help is a success: it ends with status 0 and is looked for on stdout, whereas the refusals above
// leave stdout empty. No port is given, so help has to work without one.
TEST(BadCommandLine, HelpListsTheVerbsAndEachVerbHasItsOwn) {
    const CliRun help = run_cli({"--help"});
    EXPECT_EQ(help.status, 0);
    // The line break, the indent and the trailing space tie each verb to the start of its own
    // line; a mention inside a sentence or in --read-only would not count.
    for (const char* verb : {"\n  read ", "\n  scan ", "\n  watch ", "\n  set ", "\n  serve "})
        EXPECT_NE(help.out.find(verb), std::string::npos) << verb << help.out;
    const CliRun scan = run_cli({"scan", "--help"});
    EXPECT_EQ(scan.status, 0);
    // The usage line must open the text and name the verb, which tells this help from the general
    // one.
    EXPECT_EQ(scan.out.rfind("Использование: torem scan", 0), 0u) << scan.out;
    EXPECT_NE(scan.out.find("--all"), std::string::npos);
    const CliRun serve = run_cli({"serve", "--help"});
    EXPECT_EQ(serve.status, 0);
    // The help for serve must name its own options, two codes in hexadecimal and the section on
    // exit codes; the order of the pieces is not checked.
    for (const char* piece : {"--modbus-tcp", "--read-only", "--allow", "0x0A", "0x0B", "Коды выхода"})
        EXPECT_NE(serve.out.find(piece), std::string::npos) << piece << serve.out;
}

}  // namespace
