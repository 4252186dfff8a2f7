// Each verb as the real program against torem-sim over a pty: the requests
// on the wire whole, compared with what the device operations send for the
// same action in process; the JSON parsed and holding the device's values.
#include <gtest/gtest.h>

#include "cli_process.h"
#include "cli_wire.h"
#include "protocol/register_map.h"
#include "session/activation.h"
#include "session/device_reads.h"
#include "session/polling_tick.h"
#include "session/searches.h"
#include "session/setting_writes.h"

namespace {

// Starts an emulated line, runs the built program against it, and checks the exit status, the
// output and the list of requests the emulator heard. The expected requests are mostly recorded by
// session_wire, which runs the device operations in process against the same device descriptions,
// so a change in those operations moves both sides together. Output is checked against literals
// derived from the descriptions below, so editing a value here means editing the expectations too.
// heard(sim) is compared after the program has ended, when its list of requests is complete.
const std::string kDevice5 =
    "addr=5,baud=9600,name=TOREM5,version=V1.02 demo,res=12,kol_step=40,por_step=39,light=1,v_ind=2,step=7,"
    "izmproc=42.5,izmznach=425.25,izm_imp=70000,coils=0x75,inputs=0x0C,display=12.3 ";
const std::string kDevice7 = "addr=7,baud=9600,name=TOREM7,version=V2.00";

// Puts the port right after the verb, so {"read", "--address", "5"} becomes {"read", "--port",
// path, "--address", "5"}. The list must hold at least the verb, because begin() + 1 is not valid
// on an empty vector. The path belongs to the given emulator, which has to outlive the program
// started with it.
std::vector<std::string> with_port(std::vector<std::string> args, const SimProcess& sim) {
    args.insert(args.begin() + 1, {"--port", sim.link_path()});
    return args;
}

TEST(ReadVerb, SendsTheActivationsExchangesAndPrintsTheDevicesValuesAsJson) {
    SimProcess sim({"--device", kDevice5});
    const CliRun run = run_cli(with_port({"read", "--address", "5", "--speed", "9600", "--json"}, sim));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_EQ(heard(sim), session_wire({kDevice5}, [](SessionLine& t) {
                  RecordingView view;
                  // The in-process side has no command line, so the address that --address gives
                  // the program is put into the settings before the activation.
                  t.core.settings.sysnum = 5;
                  activate(t.core, t.adr_scor, t.ex, view);
              }));
    ASSERT_TRUE(json_lines_parse(run.out)) << run.out;
    // Expressions are Python over the parsed object o, paired with what print shows for them. The
    // time changes from run to run, so just its shape is checked: index 10 is the T after a
    // ten-character date. The length of 18 counts the top-level keys, with keys, leds and switches
    // as one each, so an added or dropped key fails even if the values listed here still match.
    // The display text comes out padded to eight characters.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"o[\"address\"]", "5"},          {"o[\"speed\"]", "9600"},        {"o[\"name\"]", "TOREM5"},
        {"o[\"version\"]", "V1.02 demo"}, {"o[\"percent\"]", "42.5"},      {"o[\"value\"]", "425.25"},
        {"o[\"step\"]", "7"},             {"o[\"pulses\"]", "70000"},      {"o[\"resistance\"]", "12"},
        {"o[\"steps\"]", "40"},           {"o[\"threshold\"]", "39"},      {"o[\"brightness\"]", "1"},
        {"o[\"mode\"]", "value"},         {"o[\"keys\"][\"K1\"]", "1"},    {"o[\"keys\"][\"K2\"]", "0"},
        {"o[\"leds\"][\"P\"]", "on"},     {"o[\"leds\"][\"I\"]", "blink"}, {"o[\"leds\"][\"K2\"]", "off"},
        {"o[\"switches\"][\"PR\"]", "1"}, {"o[\"switches\"][\"Z\"]", "0"}, {"o[\"display\"]", "12.3    "},
        {"o[\"time\"][10]", "T"},         {"len(o)", "18"},                {"o[\"leds\"][\"K1\"]", "on"},
    };
    // One python3 run for all of them: "e1, e2, ..., sep=\"|\"" prints "v1|v2|...".
    std::string expressions, values;
    for (const auto& [expression, value] : expected) {
        // The comma after the last expression stays, because sep= follows it as one more argument
        // of print. Values are joined in the same pass and order; the test for an empty string
        // keeps a bar from leading, which works because the first value, "5", is not empty itself.
        expressions += expression + ", ";
        values += (values.empty() ? "" : "|") + value;
    }
    EXPECT_EQ(json_value(run.out, expressions + "sep=\"|\""), values);
}

TEST(ReadVerb, ASilentDeviceIsStatus1WithTheResultCodeInJsonAndItsTextOnStderr) {
    // The line holds device 5 alone, so nothing replies at address 9. The single request heard at
    // the end shows that the verb neither repeats the read nor goes on to the next one after a
    // timeout.
    SimProcess sim({"--device", kDevice5});
    const CliRun run = run_cli(with_port({"read", "--address", "9", "--speed", "9600", "--json"}, sim));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "torem: адрес 9: не дождались ответа\n");
    EXPECT_EQ(json_value(run.out, "o[\"code\"], o[\"text\"], o[\"address\"]"), "11 не дождались ответа 9");
    EXPECT_EQ(heard(sim).size(), 1u);
}

TEST(ReadVerb, TheTableShowsOneValuePerLine) {
    SimProcess sim({"--device", kDevice5});
    const CliRun run = run_cli(with_port({"read", "--address", "5", "--speed", "9600"}, sim));
    ASSERT_EQ(run.status, 0) << run.err;
    // The newline in front of the searched text ties it to the start of a row, so a match inside
    // another row does not count.
    EXPECT_NE(run.out.find("\nname        TOREM5\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nleds        P=on K1=on K2=off I=blink\n"), std::string::npos) << run.out;
}

// Devices 3 and 7 at 9600: the number search's probes, with each found
// device's name and version read right after its probe.
TEST(ScanVerb, TheNumberSearchSendsTheSessionsProbesAndPrintsEachDeviceFound) {
    const std::string device3 = "addr=3,baud=9600,name=TOREM3,version=V1.00";
    SimProcess sim({"--device", device3, "--device", kDevice7});
    const CliRun run = run_cli(with_port({"scan", "--speed", "9600", "--json"}, sim));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected = session_wire({device3, kDevice7}, [](SessionLine& t) {
        ISearchView view;
        search_addresses(t.core, t.adr_scor, SearchMode::number, view);
    });
    // One probe for each address from 1 to 247. The insertions below use the address as a
    // position, so a different count has to stop the test here.
    ASSERT_EQ(expected.size(), 247u);
    // The higher address goes first: inserting two requests after probe 7 leaves probe 3 where it
    // was. The other way round, probe 7 would have moved to place 9 and its reads would land two
    // places early. With both devices done the list holds 247 + 4 = 251 requests.
    for (const uint8_t address : {uint8_t{7}, uint8_t{3}}) {
        const auto after = expected.begin() + address;  // the probe of address n is request n
        // A Modbus register carries two bytes, so three registers fit a six-character name such as
        // TOREM3 and five fit a version of up to ten characters.
        expected.insert(after, {hex_text(read_request(address, 4, 0x0200, 3)), hex_text(read_request(address, 4, 0x020A, 5))});
    }
    EXPECT_EQ(heard(sim), expected);
    ASSERT_TRUE(json_lines_parse(run.out)) << run.out;
    EXPECT_EQ(run.out,
              "{\"address\":3,\"speed\":9600,\"name\":\"TOREM3\",\"version\":\"V1.00\"}\n"
              "{\"address\":7,\"speed\":9600,\"name\":\"TOREM7\",\"version\":\"V2.00\"}\n");
}

TEST(ScanVerb, TheSpeedSearchOfOneAddressTriesTheSixSpeedsUpToItsOwn) {
    const std::string device = "addr=4,baud=38400,name=TOREM4,version=V3";
    SimProcess sim({"--device", device});
    const CliRun run = run_cli(with_port({"scan", "--address", "4"}, sim));
    ASSERT_EQ(run.status, 0) << run.err;
    // speed_search records the probes alone. With one address there is nothing left to probe after
    // the device is found, so the two identity reads go at the end of the list and not in its
    // middle.
    std::vector<std::string> expected = session_wire({device}, [](SessionLine& t) { speed_search(t.core, t.adr_scor, 4); });
    expected.insert(expected.end(), {hex_text(read_request(4, 4, 0x0200, 3)), hex_text(read_request(4, 4, 0x020A, 5))});
    EXPECT_EQ(heard(sim), expected);
    EXPECT_EQ(run.out, "address    speed      name       version\n4          38400      TOREM4     V3\n");
}

TEST(WatchVerb, ReadsEachDeviceInTurnAndASilentOneIsALineWithItsCode) {
    SimProcess sim({"--device", kDevice5});
    CliProcess watch(with_port({"watch", "--address", "5,9", "--speed", "9600", "--period", "1", "--count", "2", "--json"}, sim));
    // One silent address is enough for status 1, though device 5 answered in both rounds.
    EXPECT_EQ(watch.wait(), 1) << watch.err();
    const std::vector<std::string> tick = session_wire({kDevice5}, [](SessionLine& t) {
        // Both speeds are set beforehand, as --speed does for the program, so the recorded round
        // starts with the readings and holds no search. The silent device 9 is polled too, since
        // its unanswered request is also on the wire.
        t.adr_scor[5] = t.adr_scor[9] = 2;
        RecordingView view;
        polling_tick(t.ex, t.adr_scor, 5, view);
        polling_tick(t.ex, t.adr_scor, 9, view);
    });
    EXPECT_EQ(heard(sim), SessionLine::joined(tick, tick));
    const std::vector<std::string> lines = watch.out_lines();
    // Two rounds of two devices, then the statistics of each device and the line.
    ASSERT_EQ(lines.size(), 4u + 3u) << watch.out();
    ASSERT_TRUE(json_lines_parse(watch.out())) << watch.out();
    for (const std::size_t i : {0u, 2u}) {
        EXPECT_EQ(json_value(lines[i], "o[\"address\"], o[\"resistance\"], o[\"percent\"], \"name\" in o"), "5 12 42.5 False");
        EXPECT_EQ(json_value(lines[i + 1], "o[\"address\"], o[\"code\"], o[\"text\"]"), "9 11 не дождались ответа");
    }
    // Two rounds of seven exchanges make 14 for device 5, and one unanswered request a round makes
    // 2 for device 9. The line's own record is their sum, 16.
    EXPECT_EQ(json_value(lines[4], "o[\"stats\"], o[\"address\"], o[\"requests\"], o[\"valid\"]"), "device 5 14 14");
    EXPECT_EQ(json_value(lines[5], "o[\"stats\"], o[\"address\"], o[\"requests\"], o[\"no_reply\"]"), "device 9 2 2");
    EXPECT_EQ(json_value(lines[6], "o[\"stats\"], o[\"requests\"], o[\"valid\"], o[\"no_reply\"]"), "line 16 14 2");
}

// Every --stats rounds and at the end, each device's counts as the line
// did them: a full query is 7 exchanges, a silent device's round is 1.
TEST(WatchVerb, StatsEveryNRoundsAndAtTheEndCountWhatTheLineDid) {
    // The three addresses cover three outcomes: 5 replies with a bad CRC, 7 replies well, and 9 is
    // not on the line. A bad CRC ends the device's round after one exchange, just as silence does.
    SimProcess sim({"--device", kDevice5 + ",bad_crc", "--device", kDevice7});
    CliProcess watch(with_port({"watch", "--address", "5,7,9", "--speed", "9600", "--period", "1", "--count", "3",
                                "--stats", "2", "--json"},
                               sim));
    EXPECT_EQ(watch.wait(), 1) << watch.err();
    const std::vector<std::string> lines = watch.out_lines();
    ASSERT_TRUE(json_lines_parse(watch.out())) << watch.out();
    // The line's record has no address, so get with a default is used where o["address"] would
    // raise an error.
    const std::string stats = "o[\"stats\"], o.get(\"address\", \"-\"), o[\"requests\"], o[\"valid\"], o[\"crc\"], "
                              "o[\"no_reply\"], o[\"valid_percent\"]";
    // The line's share is taken from the summed counts, not averaged over the devices: 14 valid of
    // 2 + 14 + 2 = 18 requests is 77.778 percent.
    const std::vector<std::string> expected_after_2 = {"device 5 2 0 2 0 0.0", "device 7 14 14 0 0 100.0",
                                                       "device 9 2 0 0 2 0.0", "line - 18 14 2 2 77.778"};
    // Counts run on from the start of the watch and are not reset by the earlier printout: device
    // 7 goes from 14 to 21. The third round falls between two --stats printouts and is still
    // reported at the end.
    const std::vector<std::string> expected_at_end = {"device 5 3 0 3 0 0.0", "device 7 21 21 0 0 100.0",
                                                      "device 9 3 0 0 3 0.0", "line - 27 21 3 3 77.778"};
    // Two rounds of readings, the statistics, the third round, the statistics.
    ASSERT_EQ(lines.size(), 6u + 4u + 3u + 4u) << watch.out();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(json_value(lines[6 + i], stats), expected_after_2[i]);
        EXPECT_EQ(json_value(lines[13 + i], stats), expected_at_end[i]);
    }
    // Reply times of the valid replies only; a device with none has none.
    EXPECT_EQ(json_value(lines[13], "o[\"reply_median_ms\"], repr(o[\"last_valid\"])"), "0.0 ''");
    // Real reply times vary with the machine, so the test checks their order and that they are
    // above zero, not their values.
    EXPECT_EQ(json_value(lines[14], "o[\"reply_min_ms\"] > 0, o[\"reply_min_ms\"] <= o[\"reply_median_ms\"] <= "
                                    "o[\"reply_p95_ms\"] <= o[\"reply_max_ms\"], len(o[\"last_valid\"]) > 0"),
              "True True True");
}

TEST(WatchVerb, StatsOfACsvWatchGoToStderrAsATable) {
    SimProcess sim({"--device", kDevice5});
    const CliRun run = run_cli(with_port({"watch", "--address", "5", "--speed", "9600", "--count", "1", "--csv"}, sim));
    ASSERT_EQ(run.status, 0) << run.err;
    // Counting newlines on stdout also proves that the statistics did not get into the CSV.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;  // the header and one row
    EXPECT_NE(run.err.find("stats"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("device     5"), std::string::npos) << run.err;
}

TEST(WatchVerb, WithoutASpeedEachDeviceIsFirstLookedForAndCsvHasTheReadingsColumns) {
    SimProcess sim({"--device", kDevice5});
    const CliRun run = run_cli(with_port({"watch", "--address", "5", "--count", "1", "--csv"}, sim));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = session_wire({kDevice5}, [](SessionLine& t) {
        // Without --speed the program first looks for the device, so this exchange comes before
        // the round's reads. The speed is then set for the tick that follows.
        answers(t.core, 5);
        t.adr_scor[5] = 2;
        RecordingView view;
        polling_tick(t.ex, t.adr_scor, 5, view);
    });
    EXPECT_EQ(heard(sim), expected);
    const std::string header = "time,address,percent,ohm,step,pulses,R,N,U\n";
    // rfind from position 0 can match just at the start, so this tests a prefix. It must hold
    // before substr skips the header's length.
    ASSERT_EQ(run.out.rfind(header, 0), 0u) << run.out;
    const std::string row = run.out.substr(header.size());
    // The row is compared from its first comma on, which leaves out the changing time. R, N and U
    // hold res, kol_step and por_step: 12, 40 and 39.
    EXPECT_EQ(row.substr(row.find(',')), ",5,42.500,425.250,7,70000,12,40,39\n") << row;
}

TEST(SetVerb, WritesAsThePagesWriteReadsBackAndPrintsBeforeAndAfter) {
    SimProcess sim({"--device", kDevice5});
    const CliRun run = run_cli(
        with_port({"set", "--address", "5", "--speed", "9600", "--resistance", "15", "--mode", "step", "--new-address", "8"}, sim));
    ASSERT_EQ(run.status, 0) << run.err;
    // Every setting is read, written and read back. The address comes last because the device
    // stops answering at 5 once it is written: the write still goes to 5, but the read back goes
    // to 8, and the printed line names 8 as well.
    EXPECT_EQ(heard(sim), session_wire({kDevice5}, [](SessionLine& t) {
                  t.ex.read(5, 3, reg::res, 1);
                  write_res(t.ex, 5, 15);
                  t.ex.read(5, 3, reg::res, 1);
                  t.ex.read(5, 3, reg::v_ind, 1);
                  write_v_ind(t.ex, 5, 3);
                  t.ex.read(5, 3, reg::v_ind, 1);
                  t.ex.read(5, 3, reg::address, 1);
                  write_address(t.ex, 5, 8);
                  t.ex.read(8, 3, reg::address, 1);
              }));
    EXPECT_EQ(run.out,
              "адрес 5: resistance 12 → 15\n"
              "адрес 5: mode value → step\n"
              "адрес 8: address 5 → 8\n");
}

TEST(SetVerb, JsonHoldsTheValueBeforeAndAfter) {
    SimProcess sim({"--device", kDevice5});
    const CliRun run = run_cli(with_port({"set", "--address", "5", "--speed", "9600", "--brightness", "2", "--json"}, sim));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(json_value(run.out, "o[\"address\"], o[\"setting\"], o[\"before\"], o[\"after\"]"), "5 brightness 1 2");
}

// The settings file names the port, the speed and the address; the verb
// only reads it.
TEST(SettingsFile, GivesTheDefaultsAndIsNeverWritten) {
    SimProcess sim({"--device", "addr=7,baud=19200,name=TOREM7"});
    // The port is found in two steps: ПОРТ=2 selects COM2, and the [порты] section maps COM2 to
    // the emulator's path. The command line below gives no port, speed or address, so a wrong
    // lookup cannot be hidden by an option.
    const std::string ini = "[связь]\r\nПОРТ=2\r\nНОМЕР=7\r\nСКОРОСТЬ=19200\r\n[порты]\r\nCOM2=" + sim.link_path() + "\r\n";
    CliProcess read({"read", "--json"}, false, ini);
    const std::string before = file_bytes(read.settings_path());
    EXPECT_EQ(read.wait(), 0) << read.err();
    EXPECT_EQ(json_value(read.out(), "o[\"address\"], o[\"speed\"], o[\"name\"]"), "7 19200 TOREM7");
    EXPECT_EQ(file_bytes(read.settings_path()), before);
}

// The settings file's names for the devices: `label` after the address in
// every line of read, scan and watch, empty for a device without one; a line
// of "приборы" that is no name is one line on stderr.
TEST(Labels, ReadScanAndWatchCarryTheNameTheUserGaveTheDevice) {
    SimProcess sim({"--device", kDevice5});
    // The label has a comma and spaces in it, so it must be taken whole up to the end of its line.
    // The last line has no equals sign and should cost a message, not the run.
    const std::string ini = "[связь]\r\nНОМЕР=5\r\n[приборы]\r\n5=насос 3, щит 2\r\nбез адреса\r\n";
    const std::string told = "torem: файл настроек, раздел [приборы]: строка «без адреса» пропущена: нет знака «=»\n";

    CliProcess read(with_port({"read", "--speed", "9600", "--json"}, sim), false, ini);
    EXPECT_EQ(read.wait(), 0) << read.err();
    EXPECT_EQ(read.err(), told);
    EXPECT_EQ(json_value(read.out(), "list(o)[:3], o[\"label\"]"), "['address', 'label', 'speed'] насос 3, щит 2");

    CliProcess scan(with_port({"scan", "--address", "5"}, sim), false, ini);
    EXPECT_EQ(scan.wait(), 0) << scan.err() << scan.out();
    // The label column is padded by characters, not bytes: "label" with 11 spaces and the
    // 14-character name with 2 both fill 16, although Cyrillic letters take two bytes each in
    // UTF-8.
    EXPECT_EQ(scan.out(),
              "address    label           speed      name       version\n"
              "5          насос 3, щит 2  9600       TOREM5     V1.02 demo\n");

    CliProcess watch(with_port({"watch", "--address", "5,9", "--speed", "9600", "--count", "1", "--json"}, sim), false,
                     ini);
    EXPECT_EQ(watch.wait(), 1) << watch.err();
    const std::vector<std::string> lines = watch.out_lines();
    ASSERT_EQ(lines.size(), 5u) << watch.out();  // two readings, then the statistics of 5, 9 and the line
    EXPECT_EQ(json_value(lines[0], "o[\"address\"], o[\"label\"]"), "5 насос 3, щит 2");
    // repr makes the empty label visible as '', which tells a key that is present and empty from a
    // missing one.
    EXPECT_EQ(json_value(lines[1], "o[\"address\"], repr(o[\"label\"]), o[\"code\"]"), "9 '' 11");
    EXPECT_EQ(json_value(lines[2], "o[\"stats\"], o[\"address\"], o[\"label\"]"), "device 5 насос 3, щит 2");
}

// No display, no D-Bus, no environment at all: the verbs need none.
TEST(NoDisplay, ReadRunsWithAnEmptyEnvironment) {
    SimProcess sim({"--device", kDevice5});
    // The true asks for the empty environment; the port, address and speed all come from the
    // command line.
    CliProcess read(with_port({"read", "--address", "5", "--speed", "9600", "--json"}, sim), true);
    EXPECT_EQ(read.wait(), 0) << read.err();
    EXPECT_EQ(json_value(read.out(), "o[\"name\"]"), "TOREM5");
}

}  // namespace
