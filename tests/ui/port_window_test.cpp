// The port inspection window on a pty: its three listings, with values the
// port is made to report fed in where a pseudo-terminal has none, and its
// failure lines on a port that is not open.
#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "main_window/TFglav.h"
#include "port_window/TFcomdcb.h"
#include "fakes/fed_port_properties.h"
#include "rtu_frames.h"
#include "support/open_descriptors.h"
#include "ui_fixture.h"

namespace {

// Keeps the rows in order from top to bottom, so comparing with an expected list checks order and
// number of rows as well as their texts.
QStringList lines_of(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
}

void press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// A pseudo-terminal's answers: a terminal with no serial driver behind it.
const QStringList kPropertiesHead = {
    "CommProp:", "wPacketLength=64", "wPacketVersion=2", "dwServiceMask=1", "dwMaxTxQueue=0", "dwMaxRxQueue=0",
    "dwProvSubType=0", "dwProvCapabilities=C0", " dtrdsr=0",
};
// The rows after the dwSetTableParams block. That block is the only part the fed value changes, so
// an expected listing is head + the row's own lines + tail.
const QStringList kPropertiesTail = {
    "dwSettableBaud=0",   "wSettableData=0",   "wSettableStopParity=0",  "dwCurrentTxQueue=0h",
    "dwCurrentRxQueue=0h", "dwProvSpec1=E73CF52Eh", "dwProvSpec2=0h",
};

// The members depend on their order: the run opens the port at the line's path, the window belongs
// to the run's program, and fed is built around the port properties the window had until then.
class PortWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(run.show_and_wait(1));
        // Put in place only after the window has been shown, so what fed records comes from the
        // buttons a test presses and not from start-up.
        window.use_port_properties(fed);
    }

    ConfigDir config;
    SilentLine line;
    ToolRun run{config, ports_at(line.path())};
    TFcomdcb& window = run.program->comdcb();
    FedPortProperties fed{window.port_properties()};
};

TEST_F(PortWindow, EachSettableParameterIsListedWithItsOwnBitInTheListingsOrder) {
    struct Row {
        uint32_t settable;
        QStringList lines;
    };
    // Values are in hex and the rows follow the listing's order, not the bit order: PARITY=1 comes
    // fourth. 0x0A is 2 + 8, so just sp_baud and STOPBITS appear; 0x7F sets all seven bits; 0
    // leaves the heading line alone.
    const Row rows[] = {
        {0x7F, {"dwSetTableParams=7F", " sp_baud=2", " DATABITS=4", " handshaking=10", " PARITY=1",
                " PARITY_CHECK=20", " RLSD=40", " STOPBITS=8"}},
        {0x0A, {"dwSetTableParams=A", " sp_baud=2", " STOPBITS=8"}},
        {0x00, {"dwSetTableParams=0"}},
    };
    for (const Row& row : rows) {
        fed.feed_properties = [&](COMMPROP& p) { p.dwSettableParams = row.settable; };
        // A new listing is added below the old one, so without this the second row would be
        // compared with two listings.
        window.ListBox1->clear();
        press(window.Button2);
        EXPECT_EQ(lines_of(window.ListBox1), kPropertiesHead + row.lines + kPropertiesTail) << row.settable;
    }
    EXPECT_EQ(window.ListBox2->count(), 0);
}

TEST_F(PortWindow, SettingsListingNamesEverySetFlagAndWritesTheRecordBack) {
    struct Row {
        uint32_t flags;
        QStringList lines;
    };
    // fDtrControl is a two-bit field shown with its masked value: 0x0011 & 0x30 gives 10, 0x3020 &
    // 0x30 gives 20. fRtsControl also spans two bits (0x3000) but is shown by name only, so the
    // fifteen bits of 0x7FFF give thirteen names. The number itself is padded to four places,
    // hence the two spaces before 11.
    const Row rows[] = {
        {0x0011, {"flags=  11HEX", " fBinary", " fDtrControl:10"}},
        {0x3020, {"flags=3020HEX", " fDtrControl:20", " fRtsControl"}},
        {0x7FFF, {"flags=7FFFHEX", " fBinary", " fParity", " fOutxCtsFlow", " fOutDsrFlow", " fDtrControl:30",
                  " fDsrSesitivity", " fTxContinueOnXoff", " fOutX", " fInX", " fErrorChar", " fNull",
                  " fRtsControl", " fAbortOnError"}},
    };
    for (const Row& row : rows) {
        fed.feed_state = [&](DCB& d) { d.flags = row.flags; };
        // The records written pile up over the presses; emptying them lets the check below count
        // this press's single write.
        fed.states_written.clear();
        window.ListBox2->clear();
        press(window.Button3);
        // The rest is what the pseudo-terminal reports, XON among it.
        const QStringList head = {"DCB:",           " DCBlength=28",   " BaudRate=9600", "/ xOnlim=0",
                                  " xOfflim=0",     " ByteSize=8",     " parity=0",      " Stopbits=0",
                                  " xonchar=17 11H", " xoffch=19 13H", " errch=0",       " eofch=4",
                                  " evtch=0"};
        EXPECT_EQ(lines_of(window.ListBox2), head + row.lines) << row.flags;
        ASSERT_EQ(fed.states_written.size(), 1u);
        EXPECT_EQ(fed.states_written[0].flags, row.flags) << "the record read is written back as it is";
        EXPECT_EQ(window.dcb().flags, row.flags);
    }
    EXPECT_EQ(window.ListBox1->count(), 0);
}

TEST_F(PortWindow, SetcommTriesTheQueuesAndWritesTheSettingsBackWithoutAWord) {
    press(window.Button4);
    ASSERT_EQ(fed.queue_setups.size(), 1u);
    // The pair is the two queue sizes as the button asked for them, 20 and 0.
    EXPECT_EQ(fed.queue_setups[0], (std::pair<uint32_t, uint32_t>{20, 0}));
    ASSERT_EQ(fed.states_written.size(), 1u);
    EXPECT_EQ(fed.states_written[0].BaudRate, 9600u);
    EXPECT_EQ(window.ListBox1->count() + window.ListBox2->count(), 0);
    // A read request is eight bytes: address, function, two for the register, two for the count
    // and two for the checksum. Exactly eight therefore means that one request went out and the
    // button itself sent nothing.
    EXPECT_TRUE(line.take_written().size() == 8) << "only the activation's address read went out";
    EXPECT_EQ(line.line_speed(), 9600u);
}

TEST_F(PortWindow, ListingsGoBelowEarlierOnesAndAClickClearsOnlyThatList) {
    press(window.Button2);
    // The length of one listing is also the index of the first row of the second, which is where
    // the heading must turn up again.
    const int one = window.ListBox1->count();
    press(window.Button2);
    press(window.Button3);
    ASSERT_EQ(window.ListBox1->count(), 2 * one);
    EXPECT_EQ(window.ListBox1->item(one)->text(), "CommProp:");
    const QStringList right = lines_of(window.ListBox2);

    // An item view takes its mouse events on the viewport, so the click is sent there and not to
    // the list widget itself.
    QTest::mouseClick(window.ListBox1->viewport(), Qt::LeftButton);
    EXPECT_EQ(window.ListBox1->count(), 0);
    EXPECT_EQ(lines_of(window.ListBox2), right);
    QTest::mouseClick(window.ListBox2->viewport(), Qt::LeftButton);
    EXPECT_EQ(window.ListBox2->count(), 0);
}

TEST_F(PortWindow, OpensFromTheHiddenEntryWithoutBlockingAndClosingReactivatesTheMainWindow) {
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    // Drops what start-up sent, so that the comparison at the end sees only the bytes sent from
    // here on.
    line.take_written();
    main_window.trigger("N_obCOM");
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_FALSE(window.isModal());
    EXPECT_FALSE(glav.N_obCOM->isVisible());

    press(window.Bclose);
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&glav));
    // The first activation came with the showing of the window, so the count reaches two only when
    // closing the port window brings the main window back.
    ASSERT_TRUE(run.wait_activations(2));
    EXPECT_EQ(line.take_written(), read_request(5, 3, 0x0800, 1)) << "the activation's address read";
}

TEST(PortWindowOnCom2, DefaultConfigurationDescribesCom1AndClosesItAgain) {
    ConfigDir config;
    // With the link on COM2, COM1 is free for the configuration query, and the two ports can be
    // told apart by their settings.
    config.write_ini("[связь]\r\nПОРТ=2\r\n");
    SilentLine com1, com2;
    {
        // COM1 runs at 4800 bit/s with two stop bits; the link will use COM2 at 9600.
        const int fd = ::open(com1.path().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        // The settings are read first and then changed, so only the speed and the stop bits differ
        // from the terminal's defaults. They outlast this descriptor, and the query must report
        // them later as v=4800 and stop=2.
        termios t{};
        tcgetattr(fd, &t);
        cfsetspeed(&t, B4800);
        t.c_cflag |= CSTOPB;
        tcsetattr(fd, TCSANOW, &t);
        ::close(fd);
    }
    ToolRun run(config, ports_at(com1.path(), com2.path()));
    ASSERT_TRUE(run.show_and_wait(1));
    ASSERT_EQ(run.window().link().Com_port, "COM2");
    EXPECT_FALSE(com2.take_written().empty()) << "the link talks on COM2";
    // Counted before the press and compared afterwards, because the test's own end of the line may
    // hold descriptors too; the number need not be zero.
    const int held = descriptors_open_on(com1.path());

    TFcomdcb& window = run.program->comdcb();
    press(window.Button5);
    EXPECT_EQ(lines_of(window.ListBox1),
              (QStringList{"commconfig:", " dw=52", " dwsize=52", " wversion=1", " dcb=28", " v=4800", " flag=1",
                           " xOn=0", " xOff=0", " bytesize=8", " parity=0", " stop=2", " reserv=0"}));
    EXPECT_EQ(descriptors_open_on(com1.path()), held) << "COM1 is open only for the query";
    EXPECT_TRUE(com1.take_written().empty());
    EXPECT_EQ(com2.line_speed(), 9600u) << "the link's port is left as it was";
}

TEST(PortWindowOnClosedPort, QueriesGiveTheirFailureLinesAndTheRecordsEarlierContents) {
    ConfigDir config;
    ToolRun run(config, missing_ports(config));
    ASSERT_TRUE(run.show_and_wait(1));
    TFcomdcb& window = run.program->comdcb();

    press(window.Button2);
    // A failed query puts its failure line first and the listing still follows in full, from a
    // record of zeros. dwProvSpec1 reads the same as on an open port, so it does not depend on the
    // query succeeding.
    EXPECT_EQ(lines_of(window.ListBox1),
              (QStringList{"?okk", "CommProp:", "wPacketLength=0", "wPacketVersion=0", "dwServiceMask=0",
                           "dwMaxTxQueue=0", "dwMaxRxQueue=0", "dwProvSubType=0", "dwProvCapabilities=0", " dtrdsr=0",
                           "dwSetTableParams=0", "dwSettableBaud=0", "wSettableData=0", "wSettableStopParity=0",
                           "dwCurrentTxQueue=0h", "dwCurrentRxQueue=0h", "dwProvSpec1=E73CF52Eh", "dwProvSpec2=0h"}));
    // The settings record holds the line the link last applied.
    press(window.Button3);
    // Speed and byte size are the link's, while DCBlength and the XON and XOFF characters, 28, 17
    // and 19 on an open port, stay 0 because nothing was read.
    EXPECT_EQ(lines_of(window.ListBox2),
              (QStringList{"err getdcb", "DCB:", " DCBlength=0", " BaudRate=9600", "/ xOnlim=0", " xOfflim=0",
                           " ByteSize=8", " parity=0", " Stopbits=0", " xonchar=0 0H", " xoffch=0 0H", " errch=0",
                           " eofch=0", " evtch=0", "flags=   0HEX"}));
    window.ListBox1->clear();
    window.ListBox2->clear();
    press(window.Button5);
    press(window.Button4);
    // Without a port the configuration listing ends after its size line, and the Setcomm button
    // adds no line to either list even though its calls have no open port to work on.
    EXPECT_EQ(lines_of(window.ListBox1), (QStringList{"commconfig:", " dw=52"}));
    EXPECT_EQ(window.ListBox2->count(), 0);
}

}  // namespace
