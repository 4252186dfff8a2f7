// The link controls of the left column and the port-initialisation button.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "main_window/TFglav.h"
#include "widgets/up_down.h"
#include "link/serial_link.h"
#include "keyboard_choice.h"
#include "ui_fixture.h"

namespace {

QStringList lines_of(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
}

// Each test gets its own configuration, line and running tool. SetUp throws away whatever the
// start-up wrote to the line, so take_written() in a test returns only bytes that the test itself
// caused.
class LinkControls : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(run.show_and_wait(1)); line.take_written(); }

    // The order of the members matters: run is built from config and line, glav and main_window
    // refer into run, and destruction in reverse order ends the tool before its line goes.
    ConfigDir config;
    SilentLine line;
    ToolRun run{config, ports_at(line.path())};
    TFglav& glav = run.glav();
    const MainWindowDriver main_window{glav};
};

TEST_F(LinkControls, InitButtonListsNineLinesAndReplacesThemOnTheNextPress) {
    const QStringList status_before = status_texts(glav);
    main_window.click("Binitport");
    // The second press shows the replacing: appended lines would make eighteen instead of nine.
    main_window.click("Binitport");
    EXPECT_EQ(lines_of(glav.LB_initport), (QStringList{"U=9600", "bytesize=8", "P=0", "Sp=1", "RTI=2", "RTTM=10",
                                                       "RTTC=8", "WTTM=0", "WTTC=0"}));
    EXPECT_EQ(status_texts(glav), status_before) << "the button does not touch the status bar";
    EXPECT_TRUE(line.take_written().empty()) << "no exchange with the device";

    choose(glav.CBscor, "19200");
    EXPECT_EQ(line.line_speed(), 9600u) << "a new choice waits for the next set-up";
    main_window.click("Binitport");
    EXPECT_EQ(line.line_speed(), 19200u);
    // The two read timeouts follow the speed: from 9600 to 19200 RTTM goes from 10 to 6 and RTTC
    // from 8 to 4.
    EXPECT_EQ(lines_of(glav.LB_initport), (QStringList{"U=19200", "bytesize=8", "P=0", "Sp=1", "RTI=2", "RTTM=6",
                                                       "RTTC=4", "WTTM=0", "WTTC=0"}));
    EXPECT_TRUE(run.boxes.shown.empty());
}

TEST_F(LinkControls, ListChoicesChangeOnlyTheSettings) {
    choose(glav.CBport, "COM2");
    choose(glav.CBscor, "115200");
    choose(glav.CBparity, "нечёт");
    choose(glav.CBstopbit, "2");
    const TLinkSettings& s = main_window.link();
    EXPECT_EQ(s.Com_port, "COM2");
    EXPECT_EQ(s.baud, 115200u);
    EXPECT_EQ(s.scor(), 6);
    EXPECT_EQ(s.parity, 2);
    EXPECT_EQ(s.stopbit, 2);
    // The port was not set up again: COM2 does not exist, which would have shown.
    EXPECT_TRUE(run.boxes.shown.empty());
    // Settings and port differ at this point: the settings already say COM2 at 115200, while the
    // open line and the status panel keep the values of the last set-up.
    EXPECT_EQ(line.line_speed(), 9600u);
    EXPECT_EQ(main_window.status()[0], " Порт: COM1");
}

// One row of the address test. The window starts at address 5, so a sysnum_after of 5 means that
// the address was left alone.
struct AddressCase {
    const char* name;
    const char* typed;          // keys typed into the emptied edit
    int arrow;                  // then +1 up, -1 down, 0 none
    const char* edit_after;
    uint8_t sysnum_after;
};

// A step counts from the number in the edit, not from the current address: 12 typed and one step
// up gives 13 in both places. A step that would leave 1 to 247 is refused whole, so 247 stays in
// the edit and the address stays 5. With the edit empty the step starts from 5 and gives 6.
const AddressCase kAddressCases[] = {
    {"TypingAloneKeepsTheAddress", "12", 0, "12", 5},
    {"ALetterIsDropped", "1a2", 0, "12", 5},
    {"ArrowsStepFromTheTypedNumber", "12", 1, "13", 13},
    {"DownArrow", "12", -1, "11", 11},
    {"AboveTheRangeNothingMoves", "247", 1, "247", 5},
    {"BelowTheRangeNothingMoves", "1", -1, "1", 5},
    {"NoNumberStepsFromTheLastPosition", "", 1, "6", 6},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AddressCase; a failing row is then reported by its name instead of its bytes.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

// The fixture is built anew for every row, so no row inherits the address that another one left
// behind.
class AddressEdit : public LinkControls, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AddressEdit, OnlyTheArrowsChangeTheAddress) {
    const AddressCase& c = GetParam();
    glav.Esysnum->setFocus();
    glav.Esysnum->selectAll();
    // The edit is emptied and filled by key events, as a user would do it, so that the row with
    // "1a2" meets the edit's handling of letters.
    QTest::keyClick(glav.Esysnum, Qt::Key_Backspace);
    QTest::keyClicks(glav.Esysnum, QString::fromUtf8(c.typed));
    if (c.arrow != 0) QTest::keyClick(glav.Esysnum, c.arrow > 0 ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_EQ(main_window.left_column().address, c.edit_after);
    EXPECT_EQ(main_window.link().sysnum, c.sysnum_after);
    EXPECT_EQ(glav.Ecur_sysnum->text(), QString::number(c.sysnum_after)) << "the hidden mirror shows sysnum";
    EXPECT_FALSE(glav.Ecur_sysnum->isVisible());
}

// The row's name becomes part of the test's name, where GoogleTest accepts only letters, digits
// and underscores, and no name twice.
INSTANTIATE_TEST_SUITE_P(Rows, AddressEdit, ::testing::ValuesIn(kAddressCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(LinkControls, ArrowButtonsStepTheAddressAndTheNextRequestUsesIt) {
    QTest::mouseClick(glav.UpDown_adr->down_button(), Qt::LeftButton);
    EXPECT_EQ(main_window.link().sysnum, 4);
    EXPECT_EQ(main_window.left_column().address, "4");
    glav.query_all();
    const auto written = line.take_written();
    ASSERT_FALSE(written.empty());
    // The first byte of a request is the device address. It belongs to query_all() only because
    // SetUp has emptied the record of written bytes.
    EXPECT_EQ(written[0], 4) << "the very next request goes to the new address";
}

// The fixture does not fit here, because the port must be taken before the tool is started.
TEST(PortSetup, ABusyPortShowsTheMessagesAndTheWindowStaysUsable) {
    ConfigDir config;
    SilentLine line;
    const int holder = ::open(line.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    // flock() locks belong to the open file description, so this second opening within one process
    // keeps the tool out just as another program would.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0) << "another program holds the port";
    ToolRun run(config, ports_at(line.path()));
    ASSERT_TRUE(run.show_and_wait(1));
    // The failed set-up leaves no open port, so the first request fails too, with EBADF; both
    // messages are expected, in this order.
    EXPECT_EQ(run.boxes.shown, (std::vector<std::string>{kMsgInitFailed, kMsgSendFailed + std::to_string(EBADF)}));
    EXPECT_EQ(run.window().status()[2], " Скорость: 9600");

    ::close(holder);  // the other program lets go
    // Emptied so that the next check covers only the messages of the new press.
    run.boxes.shown.clear();
    run.window().click("Binitport");
    EXPECT_TRUE(run.boxes.shown.empty());
    EXPECT_EQ(run.glav().link().last_init_result(), 0);
    EXPECT_EQ(run.glav().LB_initport->count(), 9);
}

}  // namespace
