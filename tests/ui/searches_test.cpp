// The searches of the menu "файл" with the real main window on the devices
// of one line (torem-sim's device model on the fake port and virtual time,
// so a search of all addresses takes no real time and no reply is ever cut
// short): the lines, the link settings they leave, the requests on the wire,
// and the keys Q and X pressed while the search keeps the thread busy. One
// search runs against the emulator on a pty, for the real path.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>


#include "main_window/TFglav.h"
#include "widgets/radio_group.h"
#include "pages/readings_page.h"
#include "wait_window/TFmsg.h"
#include "fakes/row_name.h"
#include "desktop/busy_input_guard.h"
#include "rtu_frames.h"
#include "sim_process.h"
#include "tool_on_fake_line.h"
#include "keyboard_choice.h"
#include "ui_fixture.h"
#include "wire_log.h"

namespace {

const char* const kDevice3 = "addr=3,baud=9600";
const char* const kDevice7 = "addr=7,baud=9600";

FrameBytes probe_of(int address) { return read_request(static_cast<uint8_t>(address), 3, 0x0800, 1); }

void press(TFglav& glav, Qt::Key key) { QTest::keyClick(glav.windowHandle(), key); }

// The first `n` requests heard, or all of them when fewer.
std::vector<std::string> first(const std::vector<std::string>& heard, std::size_t n) {
    return {heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(std::min(n, heard.size()))};
}

const QRegularExpression kElapsedLine(QStringLiteral("^ \\S.* прошло    \\d\\d:\\d\\d:\\d\\d:\\d{3} мс $"));
const QRegularExpression kDeviceLine(QStringLiteral(
    "^ №=(\\d+)  V=(\\d) \\.\\.\\.  \\d{1,2}:\\d\\d:\\d\\d:\\d{3}   \\(\\d+:\\d{3} мс\\)  всего: \\d+:\\d\\d:\\d{3} $"));

TEST(NumberSearch, DevicesAt3And7EndedWithQAfterAddress8) {
    ToolOnFakeLine tool({kDevice3, kDevice7});
    ASSERT_TRUE(tool.show_and_wait(1));
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    TFmsg& msg = tool.program().msg();
    bool window_shown = false;
    QString caption;
    tool.line.on_request = [&](const std::vector<uint8_t>& request) {
        if (request[0] != 8) return;
        window_shown = msg.isVisible() && msg.Label2->text() == "Чтобы оборвать поиск   Нажмите 'Q'  " &&
                       !msg.Bmsg_cancel->isEnabled() && !msg.close();
        caption = msg.Label1->text();
        press(glav, Qt::Key_Q);
    };
    main_window.trigger("N_poisk_num");
    tool.line.on_request = nullptr;

    EXPECT_TRUE(window_shown) << "shown with its disabled button, and it does not close";
    EXPECT_EQ(caption, "Подождите!... Идет ПОИСК НОМЕРОВ, отвечающих на скорость 9600 ...");
    EXPECT_FALSE(msg.isVisible());

    const QStringList lines = main_window.info_lines();
    ASSERT_GE(lines.size(), 7) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], " ищем отвечающий № на скорости 9600  [ Pb=0, Sb=1 ]");
    EXPECT_TRUE(lines[1].startsWith(" начало в: ") && lines[1].endsWith(" ...")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "....3 ....7 .") << "one dot per address, the answering ones by number";
    EXPECT_EQ(lines[3], "оборвали поиск на 8 номере");
    EXPECT_TRUE(kElapsedLine.match(lines[4]).hasMatch()) << lines[4].toStdString();
    EXPECT_EQ(lines[5], "Ответилo:2 приборов:   №№:  3 7   :! паритет:0 стопбит:1 !");
    EXPECT_EQ(lines.back(), "на скорости 9600 отозвался №3  [ Pb=0 , Sb=1 ]");

    EXPECT_EQ(main_window.link().sysnum, 3);
    // The activation at the hide read the highest; the lowest is made current
    // afterwards, and the left column shows it, as the status bar does.
    EXPECT_EQ(main_window.left_column().address, "3");
    EXPECT_EQ(main_window.status()[1], " Номер: 3");
    EXPECT_EQ(main_window.status()[5], " ");
    EXPECT_EQ(main_window.speed_memory()[3], 2);
    EXPECT_EQ(main_window.speed_memory()[7], 2);
    EXPECT_EQ(main_window.speed_memory()[9], 0);
    EXPECT_TRUE(tool.boxes.shown.empty());

    // On the wire: the start's address read, one probe per address, then
    // the activation at the hide reads the highest address that answered.
    std::vector<std::string> expected = {hex_text(probe_of(5))};
    for (int n = 1; n <= 8; ++n) expected.push_back(hex_text(probe_of(n)));
    expected.push_back(hex_text(probe_of(7)));
    EXPECT_EQ(first(tool.line.heard(), expected.size()), expected);

    QTest::qWait(100);
    EXPECT_EQ(glav.activation_count(), 2) << "the focus coming back runs no second activation";
}

struct QAbortCase {
    const char* what;
    int q_at;
    std::vector<std::pair<int, uint8_t>> known_before;  // adr_scor entries from earlier
    QString numbers;                                    // the summary's progress text
    int sysnum_after;
};

class DeviceSearch : public ::testing::TestWithParam<QAbortCase> {};

TEST_P(DeviceSearch, QEndsTheLoopAfterTheAddressInProgress) {
    const QAbortCase& c = GetParam();
    ToolOnFakeLine tool({kDevice3, kDevice7});
    ASSERT_TRUE(tool.show_and_wait(1));
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    for (const auto& [address, code] : c.known_before) main_window.speed_memory()[address] = code;
    glav.info("строка до поиска");
    const QColor colour_before = main_window.info_list().palette().color(QPalette::Text);

    // A press before the search, seen during an earlier operation, does not count.
    tool.program().guard().begin(&glav);
    press(glav, Qt::Key_Q);
    tool.program().guard().end();

    QColor colour_during;
    bool q_pressed = false;
    tool.line.on_request = [&](const std::vector<uint8_t>& request) {
        if (request[0] != c.q_at || q_pressed) return;
        colour_during = main_window.info_list().palette().color(QPalette::Text);
        press(glav, Qt::Key_Q);
        q_pressed = true;
    };
    main_window.trigger("N_poisk_pribor");
    tool.line.on_request = nullptr;

    EXPECT_EQ(colour_during, QColor(Qt::red));
    EXPECT_EQ(main_window.info_list().palette().color(QPalette::Text), colour_before);

    const QStringList lines = main_window.info_lines();
    ASSERT_GE(lines.size(), c.q_at + 4) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "строка до поиска") << "the list is not cleared";
    for (int n = 1; n <= c.q_at; ++n) {
        const QRegularExpressionMatch m = kDeviceLine.match(lines[n]);
        ASSERT_TRUE(m.hasMatch()) << lines[n].toStdString();
        EXPECT_EQ(m.captured(1).toInt(), n);
        EXPECT_EQ(m.captured(2).toInt(), n == 3 || n == 7 ? 2 : 0) << "speed code found for " << n;
    }
    EXPECT_EQ(lines[c.q_at + 1], QStringLiteral("оборвали поиск на %1 номере").arg(c.q_at));
    EXPECT_TRUE(kElapsedLine.match(lines[c.q_at + 2]).hasMatch()) << lines[c.q_at + 2].toStdString();
    EXPECT_EQ(lines[c.q_at + 3], "Ответилo:" + QString::number(c.known_before.size() + 2) +
                                     " приборов:   №№: " + c.numbers + "  :! паритет:0 стопбит:1 !");

    EXPECT_EQ(main_window.link().sysnum, c.sysnum_after);
    EXPECT_EQ(main_window.link().baud, 9600u);
    EXPECT_EQ(main_window.status()[2], " Скорость: 9600");
    for (const auto& [address, code] : c.known_before) EXPECT_EQ(main_window.speed_memory()[address], code) << address;
    EXPECT_EQ(main_window.speed_memory()[c.q_at + 1], 0) << "not probed";

    // Each silent address is asked at all six speeds, an answering one until
    // it answers; then the activation reads the address the search left.
    std::vector<std::string> expected = {hex_text(probe_of(5))};
    for (int n = 1; n <= c.q_at; ++n)
        for (int speed = 1; speed <= (n == 3 || n == 7 ? 2 : 6); ++speed) expected.push_back(hex_text(probe_of(n)));
    expected.push_back(hex_text(probe_of(c.sysnum_after)));
    EXPECT_EQ(first(tool.line.heard(), expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceSearch,
    ::testing::Values(QAbortCase{"both devices found before the press", 8, {}, " 3 7 ", 7},
                      QAbortCase{"an address not reached counts with its known speed", 10, {{20, 2}}, " 3 7 20 ", 20}),
    [](const auto& row) { return row_name(row.param.what); });

// The tool on a line nobody answers on.
class SilentSearch : public ::testing::Test {
protected:
    void start(const QString& baud = "9600") {
        ASSERT_TRUE(tool.show_and_wait(1));
        if (baud != main_window().left_column().speed) choose(glav().CBscor, baud);
        wire.mark();
    }
    TFglav& glav() { return tool.glav(); }
    MainWindowDriver main_window() { return MainWindowDriver(glav()); }

    ToolOnFakeLine tool{std::vector<std::string>{}};
    FakeWire wire{tool.line};
};

TEST_F(SilentSearch, NumberSearchOverAllAddressesBreaksItsProgressLines) {
    start("115200");
    // Q pressed during an earlier operation and just before the click.
    tool.program().guard().begin(&glav());
    press(glav(), Qt::Key_Q);
    tool.program().guard().end();
    QCoreApplication::postEvent(glav().windowHandle(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q"));

    main_window().trigger("N_poisk_num");

    const QStringList lines = main_window().info_lines();
    ASSERT_EQ(lines.size(), 8) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], " ищем отвечающий № на скорости 115200  [ Pb=0, Sb=1 ]");
    EXPECT_EQ(lines[2], "." + QString(75, '.')) << "addresses 1..75 and the leading dot";
    EXPECT_EQ(lines[3], " " + QString(75, '.'));
    EXPECT_EQ(lines[4], " " + QString(75, '.'));
    EXPECT_EQ(lines[5], " " + QString(22, '.')) << "addresses 226..247";
    EXPECT_TRUE(kElapsedLine.match(lines[6]).hasMatch()) << lines[6].toStdString();
    EXPECT_EQ(lines[7], "Ответилo:0 приборов:   №№:    :! паритет:0 стопбит:1 !");
    EXPECT_EQ(tool.boxes.shown, std::vector<std::string>{"на скорости 115200 не отвечает ни один номер из 1..247"});
    EXPECT_EQ(main_window().link().sysnum, 5);

    std::vector<std::string> expected;
    for (int n = 1; n <= 247; ++n) expected.push_back(hex_text(probe_of(n)));
    expected.push_back(hex_text(probe_of(5)));
    EXPECT_EQ(wire.take(), expected);
    EXPECT_EQ(tool.port().line.baud, 115200u);
}

TEST_F(SilentSearch, SpeedSearchWithoutAnswerKeepsTheSpeed) {
    start();
    main_window().trigger("N_poisk_scor");
    EXPECT_EQ(tool.boxes.shown, std::vector<std::string>{"№5 не отвечает ни на одной из скоростей   при Pb=0 и Sb=1"});
    const QStringList lines = main_window().info_lines();
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], " ищем скорость для №=5  [ Pb=0, Sb=1 ]");
    EXPECT_TRUE(lines[2].startsWith(" конец в: "));
    EXPECT_EQ(main_window().link().baud, 9600u);
    EXPECT_EQ(tool.port().line.baud, 9600u) << "the activation at the hide reopened the port";
    EXPECT_EQ(main_window().status()[5], "№5 ищет скорость ");
    EXPECT_FALSE(main_window().polling_timer().isActive());
    // Asked at each of the six speeds, then once more by the activation.
    EXPECT_EQ(wire.take(), std::vector<std::string>(7, hex_text(probe_of(5))));
}

struct XAbortCase {
    const char* what;
    QAction* TFglav::*entry;
    int press_at;  // X is pressed while this address is probed
    bool writes_first_entry;
};

class XAbort : public SilentSearch, public ::testing::WithParamInterface<XAbortCase> {};

TEST_P(XAbort, ClosesTheSearchLikeAFinishedOneWithoutItsResults) {
    const XAbortCase& c = GetParam();
    start();
    glav().TabSheet1->RGtyp_opros->set_item_index(0);  // periodic polling chosen
    main_window().speed_memory()[1] = 4;
    main_window().speed_memory()[c.press_at] = 4;
    const QColor colour_before = main_window().info_list().palette().color(QPalette::Text);
    const int activations = glav().activation_count();

    // X goes down while the probe of the address waits for its reply.
    const uint8_t current = main_window().link().sysnum;
    int presses = 0;
    tool.line.on_read = [&] {
        const auto& written = tool.port().written;
        if (written.empty() || written.back()[0] != c.press_at || !tool.program().msg().isVisible() || presses > 0)
            return;
        press(glav(), Qt::Key_X);
        ++presses;
    };
    (glav().*c.entry)->trigger();
    tool.line.on_read = nullptr;

    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(tool.program().msg().isVisible());
    EXPECT_TRUE(main_window().polling_timer().isActive()) << "restarted in periodic mode";
    EXPECT_EQ(main_window().info_list().palette().color(QPalette::Text), colour_before);
    EXPECT_TRUE(tool.boxes.shown.empty());
    EXPECT_EQ(glav().activation_count(), activations + 1);
    for (const QString& l : main_window().info_lines())
        EXPECT_FALSE(l.contains("прошло") || l.startsWith("Ответил") || l.contains("конец в")) << l.toStdString();

    // The search probed each address without making it current.
    EXPECT_EQ(main_window().link().sysnum, current);
    EXPECT_EQ(main_window().speed_memory()[c.press_at], 4) << "its probe never ended";
    EXPECT_EQ(main_window().speed_memory()[1], c.writes_first_entry ? 0 : 4);
    EXPECT_EQ(main_window().link().baud, 9600u);
    EXPECT_EQ(tool.port().line.baud, 9600u);
    const std::vector<std::string> heard = wire.take();
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard[heard.size() - 2], hex_text(probe_of(c.press_at))) << "the probe X ended";
    EXPECT_EQ(heard.back(), hex_text(probe_of(current))) << "the activation reads the current device";
}

INSTANTIATE_TEST_SUITE_P(Rows, XAbort,
                         ::testing::Values(XAbortCase{"number search", &TFglav::N_poisk_num, 10, true},
                                           XAbortCase{"device search", &TFglav::N_poisk_pribor, 2, true},
                                           XAbortCase{"speed search", &TFglav::N_poisk_scor, 5, false}),
                         [](const auto& row) { return row_name(row.param.what); });

TEST(SpeedSearch, FindsADeviceAt19200AndOpensThePortThere) {
    ToolOnFakeLine tool({"addr=5,baud=19200"});
    ASSERT_TRUE(tool.show_and_wait(1));
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    glav.TabSheet1->RGtyp_opros->set_item_index(0);
    main_window.trigger("ToolButton1");
    const bool polling_before = main_window.polling_timer().isActive();
    bool polling_during = false;
    tool.line.on_request = [&](const std::vector<uint8_t>&) { polling_during |= main_window.polling_timer().isActive(); };
    main_window.trigger("N_poisk_scor");
    tool.line.on_request = nullptr;

    EXPECT_TRUE(polling_before);
    EXPECT_FALSE(polling_during) << "stopped while the search runs";
    EXPECT_TRUE(main_window.polling_timer().isActive()) << "runs again after it";

    const QStringList lines = main_window.info_lines();
    ASSERT_GE(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], " ищем скорость для №=5  [ Pb=0, Sb=1 ]");
    EXPECT_TRUE(lines[2].startsWith(" конец в: "));
    EXPECT_EQ(lines.back(), "№5 ответил на 19200  [ Pb=0, Sb=1 ]");
    EXPECT_EQ(main_window.status()[5], " Ответил на Скорость Обмена: 19200");
    EXPECT_EQ(main_window.link().baud, 19200u);
    EXPECT_EQ(main_window.link().scor(), 3) << "one speed, one code";
    EXPECT_EQ(main_window.left_column().speed, "19200") << "the left column shows the speed in use";
    EXPECT_EQ(main_window.status()[2], " Скорость: 19200");
    EXPECT_EQ(main_window.speed_memory()[5], 3);
    EXPECT_EQ(tool.port().line.baud, 19200u);
    EXPECT_TRUE(tool.boxes.shown.empty());

    // Tried at 4800 and 9600, found at 19200; the activation at the hide
    // still asks at the old 9600; 38400 and up are never tried.
    EXPECT_EQ(tool.line.heard(), std::vector<std::string>(5, hex_text(probe_of(5))));

    main_window.polling_timer().stop();
    main_window.trigger("N_yes_otvet");
    EXPECT_EQ(main_window.info_lines().value(main_window.info_list().count() - 1), " #=5 V=19200 : Pb=0 Sb=1 : OK!")
        << "the port is open at the found speed";
}

struct AnswerCase {
    const char* what;
    const char* device;
    const char* line;
    bool message;
};

class AnswerCheck : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerCheck, OneRequestAndOneLine) {
    const AnswerCase& c = GetParam();
    ToolOnFakeLine tool({c.device});
    ASSERT_TRUE(tool.show_and_wait(1));
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    main_window.info_list().hide();
    const auto adr_scor_before = main_window.speed_memory();
    FakeWire wire(tool.line);
    wire.mark();

    main_window.trigger("N_yes_otvet");

    EXPECT_TRUE(main_window.info_list().isVisible());
    ASSERT_GE(main_window.info_list().count(), 1);
    EXPECT_EQ(main_window.info_list().currentRow(), main_window.info_list().count() - 1);
    EXPECT_EQ(main_window.info_lines().value(main_window.info_list().count() - 1), c.line);
    EXPECT_EQ(tool.boxes.shown, c.message ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    EXPECT_EQ(main_window.speed_memory(), adr_scor_before);
    QTest::qWait(50);
    EXPECT_EQ(glav.activation_count(), 1) << "no wait window, no activation";
    EXPECT_EQ(wire.take(), std::vector<std::string>{hex_text(probe_of(5))}) << "one request";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AnswerCheck,
    ::testing::Values(AnswerCase{"silent address 5", kDevice7, " #=5 V=9600 : Pb=0 Sb=1 :  УВЫ... нет ответа", true},
                      AnswerCase{"answering address 5", "addr=5,baud=9600", " #=5 V=9600 : Pb=0 Sb=1 : OK!", false}),
    [](const auto& row) { return row_name(row.param.what); });

// The real path: the tool's own port on a pty, real pauses and time-outs,
// torem-sim in its own process. The searched address is silent, so a busy
// machine that holds up the emulator's replies cannot change the outcome:
// each speed is tried in turn, and the port goes back to the speed it had.
TEST(SearchOnTheEmulator, SpeedSearchOfASilentAddressTriesEverySpeedAndKeepsItsOwn) {
    SimProcess sim({"--device", kDevice7});
    ConfigDir config;
    ToolRun run(config, ports_at(sim.link_path()));
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(run.show_and_wait(1));

    main_window.trigger("N_poisk_scor");

    EXPECT_EQ(run.boxes.shown, std::vector<std::string>{"№5 не отвечает ни на одной из скоростей   при Pb=0 и Sb=1"});
    const QStringList lines = main_window.info_lines();
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], " ищем скорость для №=5  [ Pb=0, Sb=1 ]");
    EXPECT_TRUE(lines[2].startsWith(" конец в: "));
    EXPECT_EQ(main_window.link().baud, 9600u);
    EXPECT_EQ(main_window.speed_memory()[5], 0);

    // The start's address read, one probe at each of the six speeds, and
    // the activation at the hide; the device at 7 answers none of them.
    const std::vector<std::string> expected(8, hex_text(probe_of(5)));
    ASSERT_TRUE(wait_requests(sim, expected.size())) << sim.log_text();
    EXPECT_EQ(requests_heard(sim), expected) << sim.log_text();
}

}  // namespace
