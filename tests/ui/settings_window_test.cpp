// The settings file as the window uses it: what a start loads, what closing
// writes back, and starting with a file that is broken or cannot be written.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <cerrno>
#include <fstream>

#include "settings_holder/TFMsetup.h"
#include "main_window/TFglav.h"
#include "widgets/up_down.h"
#include "fakes/first_start_file.h"
#include "link/serial_link.h"
#include "codec/cp1251.h"
#include "tool_on_fake_line.h"
#include "ui_fixture.h"

namespace {

// The comment line on top and the port section at the end are text beyond the first-start file.
// Closing must leave both in place, which the address test below checks by comparing the whole
// file.
const std::string kCompleteFile =
    "; written by hand\r\n" + kFirstStartFile +
    "\r\n"
    "[порты]\r\n"
    "COM1=/dev/ttyUSB7\r\n"
    "COM2=/dev/serial/by-id/адаптер\r\n";

// Changes the first match only. `from` has to occur in the text: otherwise find gives npos and
// replace throws std::out_of_range, so a wrong expectation cannot pass as unchanged text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(SettingsWindow, SecondStartLoadsTheFileBeforeTheFirstActivation) {
    ToolOnFakeLine run({}, {}, kCompleteFile);
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    const TLinkSettings& s = main_window.link();
    EXPECT_EQ(glav.device().res, 5);
    EXPECT_EQ(glav.device().kol_step, 99);
    EXPECT_EQ(glav.device().por_step, 98);
    EXPECT_EQ(s.period_index, 1);
    EXPECT_EQ(s.period, 2);
    EXPECT_EQ(s.RIT + s.RTTM + s.RTTC + s.WTTM + s.WTTC, 0) << "loaded time-outs, not yet replaced";
    EXPECT_EQ(run.program().msetup().port_paths().com1, "/dev/ttyUSB7") << "read from \"порты\"";
    EXPECT_EQ(run.program().msetup().port_paths().com2, "/dev/serial/by-id/адаптер");

    // The activation fills in the time-outs, here RIT 2, RTTM 10 and RTTC 8, so the check for zero
    // has to come before this line.
    ASSERT_TRUE(run.show_and_wait(1));
    EXPECT_EQ(s.RIT, 2);
    EXPECT_EQ(s.RTTM, 10);
    EXPECT_EQ(s.RTTC, 8);
    EXPECT_EQ(main_window.left_column().period, "2");
    EXPECT_TRUE(run.boxes.shown.empty());
}

// One settings file and what the program must hold after loading it. Stored values and combo box
// entries are listed apart because they can disagree: with ПОРТ=5 the link keeps COM1 while the
// port box has no selection (-1), and with СКОРОСТЬ=14400 the rate is taken while the speed box
// selects nothing.
struct LoadCase {
    const char* name;
    std::string file;
    const char* com_port;
    int port_entry;
    uint8_t sysnum;
    uint32_t baud;
    uint8_t scor;
    int speed_entry;
    uint8_t period_index;
    int32_t period;
    uint16_t rit, rttm, rttc;
    uint8_t res, kol_step, por_step;
    const char* address_panel;
};

// Each file sets a single key, so the other columns show what a missing key gives: COM1, address
// 1, 9600 baud, period index 2 for a period of 5. An address of 300 does not fit a uint8_t, where
// it would wrap to 44, and the row expects 1 instead.
const LoadCase kLoadCases[] = {
    {"PortTwoOnly", "[связь]\r\nПОРТ=2\r\n", "COM2", 1, 1, 9600, 2, 1, 2, 5, 30, 5, 225, 6, 10, 9, " Адрес: 1"},
    {"Speed14400", "[связь]\r\nСКОРОСТЬ=14400\r\n", "COM1", 0, 1, 14400, 0, -1, 2, 5, 30, 5, 225, 6, 10, 9,
     " Адрес: 1"},
    {"Address300", "[связь]\r\nНОМЕР=300\r\n", "COM1", 0, 1, 9600, 2, 1, 2, 5, 30, 5, 225, 6, 10, 9, " Адрес: 1"},
    {"PortFive", "[связь]\r\nПОРТ=5\r\n", "COM1", -1, 1, 9600, 2, 1, 2, 5, 30, 5, 225, 6, 10, 9, " Адрес: 1"},
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadedFile : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadedFile, SetsTheLinkSettingsAndTheSelections) {
    const LoadCase& c = GetParam();
    ConfigDir config;
    config.write_ini(c.file);
    ToolRun run(config, missing_ports(config));
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    const TLinkSettings& s = main_window.link();
    EXPECT_EQ(s.Com_port, c.com_port);
    EXPECT_EQ(glav.CBport->currentIndex(), c.port_entry);
    EXPECT_EQ(s.sysnum, c.sysnum);
    EXPECT_EQ(s.baud, c.baud);
    EXPECT_EQ(s.scor(), c.scor);
    EXPECT_EQ(glav.CBscor->currentIndex(), c.speed_entry);
    EXPECT_EQ(s.parity, 0);
    EXPECT_EQ(glav.CBparity->currentIndex(), 0);
    EXPECT_EQ(s.stopbit, 1);
    EXPECT_EQ(glav.CBstopbit->currentIndex(), 0);
    EXPECT_EQ(s.period_index, c.period_index);
    EXPECT_EQ(s.period, c.period);
    EXPECT_EQ(s.RIT, c.rit);
    EXPECT_EQ(s.RTTM, c.rttm);
    EXPECT_EQ(s.RTTC, c.rttc);
    EXPECT_EQ(s.WTTM + s.WTTC, 0);
    EXPECT_EQ(glav.device().res, c.res);
    EXPECT_EQ(glav.device().kol_step, c.kol_step);
    EXPECT_EQ(glav.device().por_step, c.por_step);

    // The port path does not exist: the set-up's message, then the address
    // read's on the closed port, and the window goes on.
    ASSERT_TRUE(run.show_and_wait(1));
    EXPECT_EQ(run.boxes.shown, (std::vector<std::string>{kMsgInitFailed, kMsgSendFailed + std::to_string(EBADF)}));
    EXPECT_EQ(main_window.status()[1], c.address_panel);
    EXPECT_EQ(main_window.left_column().address, QString::number(c.sysnum));
    EXPECT_EQ(main_window.left_column().period, "5");
}

INSTANTIATE_TEST_SUITE_P(Rows, LoadedFile, ::testing::ValuesIn(kLoadCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SettingsWindow, ClosingWritesTheLinkPartOnlyAndAddsMissingKeys) {
    ConfigDir config;
    config.write_ini("[связь]\r\nПОРТ=2\r\n");
    {
        // The inner scope destroys the program before the file is read, so the comparison sees all
        // that closing and destruction wrote.
        ToolRun run(config, missing_ports(config));
        ASSERT_TRUE(run.show_and_wait(1));
        run.glav().close();
    }
    // ПОРТ=2 keeps its place, and the link keys the file lacked follow it with their defaults.
    // Device values such as res and kol_step do not appear.
    EXPECT_EQ(config.read_ini(),
              "[связь]\r\nПОРТ=2\r\nНОМЕР=1\r\nСКОРОСТЬ=9600\r\nПАРИТЕТ=0\r\nСТОПБИТ=1\r\nПЕРИОД ОПРОСА=2\r\n"
              "\r\n[таймауты]\r\nВ ПАКЕТЕ=2\r\nПАУЗА=5\r\n");
}

TEST(SettingsWindow, ClosingAfterChangingTheAddressRewritesItAndKeepsTheRest) {
    ToolOnFakeLine run({}, {}, kCompleteFile);
    const ConfigDir& config = run.config;
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(run.show_and_wait(1));
    // Two clicks take the address from the file's 5 to 7.
    QTest::mouseClick(glav.UpDown_adr->up_button(), Qt::LeftButton);
    QTest::mouseClick(glav.UpDown_adr->up_button(), Qt::LeftButton);
    ASSERT_EQ(main_window.link().sysnum, 7);
    glav.device().res = 12;  // as a device read would leave it: not saved at close
    EXPECT_TRUE(glav.close());
    // Compares the entire file, so a lost comment, a changed port path or a saved res of 12 would
    // show up here, not just a wrong address.
    EXPECT_EQ(config.read_ini(), replaced(kCompleteFile, "НОМЕР=5", "НОМЕР=7"));
    EXPECT_TRUE(run.boxes.shown.empty());
}

struct BrokenCase {
    const char* name;
    std::string bytes;  // raw, as on disk
};

// Binary needs the explicit length because its first byte is zero, which would end a plain C
// string at once. In OutOfRange the speed has twenty digits and exceeds even 64 bits, and period 9
// lies above 7, the highest index the test accepts. The UTF-8 row goes to disk unconverted, so its
// names do not match the Windows-1251 ones.
const BrokenCase kBrokenFiles[] = {
    {"Empty", ""},
    {"Truncated", utf8_to_cp1251("[связь]\r\nНОМЕР=1")},
    {"CutInsideSection", utf8_to_cp1251("[свя")},
    {"Utf8NotWindows1251", "[связь]\r\nНОМЕР=9\r\nСКОРОСТЬ=19200\r\n"},
    {"NotNumbers", utf8_to_cp1251("[связь]\r\nНОМЕР=пять\r\nСКОРОСТЬ=9600x\r\nПАРИТЕТ=\r\nПЕРИОД ОПРОСА=-\r\n")},
    {"OutOfRange",
     utf8_to_cp1251("[связь]\r\nСКОРОСТЬ=99999999999999999999\r\nПЕРИОД ОПРОСА=9\r\nСТОПБИТ=-1\r\n")},
    {"Binary", std::string("\0\xff\x01[\xf1\xe2\xff\xe7\xfc]\n=\r\r=", 14)},
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenFile : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFile, StartsWithUsableValuesAndKeepsTheFilesOtherLines) {
    ConfigDir config;
    // The leading CRLF ends whatever line the broken bytes stopped in: НОМЕР=1 becomes a line of
    // its own, and [чужое] still starts a fresh one.
    const std::string foreign = "\r\n[чужое]\r\nключ=значение\r\n";
    config.write_raw(GetParam().bytes + utf8_to_cp1251(foreign));
    SilentLine line;
    ToolRun run(config, ports_at(line.path()));
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(run.show_and_wait(1));
    const TLinkSettings& s = main_window.link();
    EXPECT_GE(s.period_index, 0);
    EXPECT_LE(s.period_index, 7);
    EXPECT_EQ(main_window.left_column().period.toInt(), s.period);
    EXPECT_TRUE(run.boxes.shown.empty());
    EXPECT_TRUE(glav.close());
    // A search, not an equality check, because closing may add or rewrite link keys around this
    // section.
    EXPECT_NE(config.read_ini().find(foreign), std::string::npos) << config.read_ini();
    EXPECT_TRUE(run.boxes.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, BrokenFile, ::testing::ValuesIn(kBrokenFiles),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SettingsWindow, AFileThatCannotBeCreatedIsToldOnceAndTheDefaultsStand) {
    ConfigDir config;
    // A plain file where the directory should be: no user, root included, can create the file.
    std::ofstream(utf8(config.dir()) + "/not-a-directory") << "x";
    const QString path = config.dir() + "/not-a-directory/torem.ini";
    SilentLine line;
    ToolRun run(path, ports_at(line.path()));
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    // The box is already there before the window is shown: the failure is reported while the
    // program is created.
    ASSERT_EQ(run.boxes.shown.size(), 1u);
    EXPECT_NE(run.boxes.shown[0].find("not-a-directory/torem.ini"), std::string::npos) << run.boxes.shown[0];
    // Address 5 is the value the program is created with. A file that exists but lacks НОМЕР gives
    // 1, as the load cases expect.
    EXPECT_EQ(main_window.link().sysnum, 5);
    EXPECT_EQ(main_window.link().baud, 9600u);
    ASSERT_TRUE(run.show_and_wait(1));
    EXPECT_EQ(main_window.status()[0], " Порт: COM1");
    EXPECT_TRUE(glav.close());
    EXPECT_EQ(run.boxes.shown.size(), 1u) << "told once, not again at close";
}

}  // namespace
