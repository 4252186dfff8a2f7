// The searches of the menu "файл" with the real main window against devices
// on one line (torem-sim) or a silent pty: the lines, the link settings they
// leave, the requests on the wire, and the keys Q and X pressed while the
// search keeps the thread busy.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include "U_main/TFglav.h"
#include "widgets/radio_group.h"
#include "pages/readings_page.h"
#include "U_message/TFmsg.h"
#include "fakes/first_start_file.h"
#include "fakes/row_name.h"
#include "platform/busy_input_guard.h"
#include "rtu_frames.h"
#include "sim_process.h"
#include "ui_fixture.h"
#include "wire_log.h"

namespace {

const char* const kDevice3 = "addr=3,baud=9600";
const char* const kDevice7 = "addr=7,baud=9600";

FrameBytes probe_of(int address) { return read_request(static_cast<uint8_t>(address), 3, 0x0800, 1); }

// Waits until the sim has logged at least `count` requests; returns them.
std::vector<std::string> requests_heard(const SimProcess& sim, std::size_t count) {
    std::vector<std::string> heard;
    (void)QTest::qWaitFor([&] { return (heard = requests_heard(sim)).size() >= count; }, 2000);
    return heard;
}

QStringList lines_of(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
}

void press(TFglav& glav, Qt::Key key) { QTest::keyClick(glav.windowHandle(), key); }

// Runs `step` on every turn of the event loop that the search's pauses and
// key queries make, from now until the object goes.
class DuringSearch {
public:
    explicit DuringSearch(std::function<void()> step) : step_(std::move(step)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { step_(); });
        timer_.start(1);
    }

private:
    std::function<void()> step_;
    QTimer timer_;
};

std::string ini_with_speed(const std::string& baud) {
    std::string text = kFirstStartFile;
    const std::string default_speed = "СКОРОСТЬ=9600";
    text.replace(text.find(default_speed), default_speed.size(), "СКОРОСТЬ=" + baud);
    return text;
}

const QRegularExpression kElapsedLine(QStringLiteral("^ \\S.* прошло    \\d\\d:\\d\\d:\\d\\d:\\d{3} мс $"));
const QRegularExpression kDeviceLine(QStringLiteral(
    "^ №=(\\d+)  V=(\\d) \\.\\.\\.  \\d{1,2}:\\d\\d:\\d\\d:\\d{3}   \\(\\d+:\\d{3} мс\\)  всего: \\d+:\\d\\d:\\d{3} $"));

// Devices on one emulated line and the tool on that line, started afresh.
struct ToolOnSim {
    explicit ToolOnSim(const std::vector<std::string>& devices)
        : sim([&] {
              std::vector<std::string> args;
              for (const std::string& d : devices) args.insert(args.end(), {"--device", d});
              return args;
          }()),
          run(config, ports_at(sim.link_path())) {}
    TFglav& glav() { return run.glav(); }

    SimProcess sim;
    ConfigDir config;
    ToolRun run;
};

// The emulator paces its replies byte by byte. A loaded machine can hold it
// up for longer than the interval time-out of the probe's read (2 ms at
// 9600 bit/s); the reply then reaches the tool cut short and rightly counts
// as no answer. Such a run says nothing about the search, so the search runs
// again on a fresh line, three times at most, until every device answered.
std::unique_ptr<ToolOnSim> search_until_answered(const std::vector<std::string>& devices,
                                                 const std::function<void(ToolOnSim&)>& search,
                                                 const std::function<bool(ToolOnSim&)>& all_answered) {
    std::unique_ptr<ToolOnSim> t;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        t = std::make_unique<ToolOnSim>(devices);
        if (!t->run.show_and_wait(1)) return t;
        search(*t);
        if (all_answered(*t)) break;
        std::printf("a reply was lost on the line in run %d of the search; running it again\n", attempt);
    }
    return t;
}

bool both_at_9600(ToolOnSim& t) { return t.glav().adr_scor()[3] == 2 && t.glav().adr_scor()[7] == 2; }

TEST(NumberSearch, DevicesAt3And7EndedWithQAfterAddress8) {
    bool window_shown = false;
    QString caption;
    auto tool = search_until_answered(
        {kDevice3, kDevice7},
        [&](ToolOnSim& t) {
            TFglav& glav = t.glav();
            bool q_pressed = false;
            DuringSearch watch([&] {
                if (glav.link_settings().sysnum != 8 || q_pressed) return;
                TFmsg& msg = t.run.program->msg();
                window_shown = msg.isVisible() && msg.Label2->text() == "Чтобы оборвать поиск   Нажмите 'Q'  " &&
                               !msg.Bmsg_cancel->isEnabled() && !msg.close();
                caption = msg.Label1->text();
                press(glav, Qt::Key_Q);
                q_pressed = true;
            });
            glav.N_poisk_num->trigger();
        },
        both_at_9600);
    TFglav& glav = tool->glav();
    SimProcess& sim = tool->sim;
    EXPECT_TRUE(window_shown) << "shown with its disabled button, and it does not close";
    EXPECT_EQ(caption, "Подождите!... Идет ПОИСК НОМЕРОВ, отвечающих на скорость 9600 ...");
    EXPECT_FALSE(tool->run.program->msg().isVisible());

    const QStringList lines = lines_of(glav.ListBox1);
    ASSERT_GE(lines.size(), 7) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], " ищем отвечающий № на скорости 9600  [ Pb=0, Sb=1 ]");
    EXPECT_TRUE(lines[1].startsWith(" начало в: ") && lines[1].endsWith(" ...")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "....3 ....7 .") << "one dot per address, the answering ones by number\n"
                                         << lines.join('\n').toStdString() << sim.log_text();
    EXPECT_EQ(lines[3], "оборвали поиск на 8 номере");
    EXPECT_TRUE(kElapsedLine.match(lines[4]).hasMatch()) << lines[4].toStdString();
    EXPECT_EQ(lines[5], "Ответилo:2 приборов:   №№:  3 7   :! паритет:0 стопбит:1 !");
    EXPECT_EQ(lines.back(), "на скорости 9600 отозвался №3  [ Pb=0 , Sb=1 ]");

    EXPECT_EQ(glav.link_settings().sysnum, 3);
    EXPECT_EQ(glav.Esysnum->text(), "7") << "the activation at the hide read the highest";
    EXPECT_EQ(glav.StatusBar1[1]->text(), " Номер: 3");
    EXPECT_EQ(glav.StatusBar1[5]->text(), " ");
    EXPECT_EQ(glav.adr_scor()[3], 2);
    EXPECT_EQ(glav.adr_scor()[7], 2);
    EXPECT_EQ(glav.adr_scor()[9], 0);
    EXPECT_TRUE(tool->run.boxes.shown.empty());

    // On the wire: the start's address read, one probe per address, then
    // the activation at the hide reads the highest address that answered.
    std::vector<std::string> expected = {hex_text(probe_of(5))};
    for (int n = 1; n <= 8; ++n) expected.push_back(hex_text(probe_of(n)));
    expected.push_back(hex_text(probe_of(7)));
    const std::vector<std::string> heard = requests_heard(sim, expected.size());
    ASSERT_GE(heard.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(heard.begin(), heard.begin() + static_cast<long>(expected.size())), expected);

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
    QColor colour_before, colour_during;
    auto tool = search_until_answered(
        {kDevice3, kDevice7},
        [&](ToolOnSim& t) {
            TFglav& glav = t.glav();
            for (const auto& [address, code] : c.known_before) glav.adr_scor()[address] = code;
            glav.info("строка до поиска");
            colour_before = glav.ListBox1->palette().color(QPalette::Text);

            // A press before the search, seen during an earlier operation, does not count.
            t.run.program->guard().begin(&glav);
            press(glav, Qt::Key_Q);
            t.run.program->guard().end();

            bool q_pressed = false;
            DuringSearch watch([&] {
                if (glav.link_settings().sysnum != c.q_at || q_pressed) return;
                colour_during = glav.ListBox1->palette().color(QPalette::Text);
                press(glav, Qt::Key_Q);
                q_pressed = true;
            });
            glav.N_poisk_pribor->trigger();
        },
        both_at_9600);
    TFglav& glav = tool->glav();
    SimProcess& sim = tool->sim;
    EXPECT_EQ(colour_during, QColor(Qt::red));
    EXPECT_EQ(glav.ListBox1->palette().color(QPalette::Text), colour_before);

    const QStringList lines = lines_of(glav.ListBox1);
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

    EXPECT_EQ(glav.link_settings().sysnum, c.sysnum_after);
    EXPECT_EQ(glav.link_settings().baud, 9600u);
    EXPECT_EQ(glav.StatusBar1[2]->text(), " Скорость: 9600");
    for (const auto& [address, code] : c.known_before) EXPECT_EQ(glav.adr_scor()[address], code) << address;
    EXPECT_EQ(glav.adr_scor()[c.q_at + 1], 0) << "not probed";

    // Each silent address is asked at all six speeds, an answering one until
    // it answers; then the activation reads the address the search left.
    std::vector<std::string> expected = {hex_text(probe_of(5))};
    for (int n = 1; n <= c.q_at; ++n)
        for (int speed = 1; speed <= (n == 3 || n == 7 ? 2 : 6); ++speed) expected.push_back(hex_text(probe_of(n)));
    expected.push_back(hex_text(probe_of(c.sysnum_after)));
    const std::vector<std::string> heard = requests_heard(sim, expected.size());
    ASSERT_GE(heard.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(heard.begin(), heard.begin() + static_cast<long>(expected.size())), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceSearch,
    ::testing::Values(QAbortCase{"both devices found before the press", 8, {}, " 3 7 ", 7},
                      QAbortCase{"an address not reached counts with its known speed", 10, {{20, 2}}, " 3 7 20 ", 20}),
    [](const auto& row) { return row_name(row.param.what); });

// The tool on a line nobody answers on.
class SilentSearch : public ::testing::Test {
protected:
    void start(const std::string& baud = "9600") {
        config.write_ini(ini_with_speed(baud));
        run = std::make_unique<ToolRun>(config, ports_at(line.path()));
        ASSERT_TRUE(run->show_and_wait(1));
        line.take_written();
    }
    TFglav& glav() { return run->glav(); }

    ConfigDir config;
    SilentLine line;
    std::unique_ptr<ToolRun> run;
};

TEST_F(SilentSearch, NumberSearchOverAllAddressesBreaksItsProgressLines) {
    start("115200");
    // Q pressed during an earlier operation and just before the click.
    run->program->guard().begin(&glav());
    press(glav(), Qt::Key_Q);
    run->program->guard().end();
    QCoreApplication::postEvent(glav().windowHandle(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q"));

    glav().N_poisk_num->trigger();

    const QStringList lines = lines_of(glav().ListBox1);
    ASSERT_EQ(lines.size(), 8) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], " ищем отвечающий № на скорости 115200  [ Pb=0, Sb=1 ]");
    EXPECT_EQ(lines[2], "." + QString(75, '.')) << "addresses 1..75 and the leading dot";
    EXPECT_EQ(lines[3], " " + QString(75, '.'));
    EXPECT_EQ(lines[4], " " + QString(75, '.'));
    EXPECT_EQ(lines[5], " " + QString(22, '.')) << "addresses 226..247";
    EXPECT_TRUE(kElapsedLine.match(lines[6]).hasMatch()) << lines[6].toStdString();
    EXPECT_EQ(lines[7], "Ответилo:0 приборов:   №№:    :! паритет:0 стопбит:1 !");
    EXPECT_EQ(run->boxes.shown, std::vector<std::string>{"на скорости 115200 не отвечает ни один номер из 1..247"});
    EXPECT_EQ(glav().link_settings().sysnum, 5);

    FrameBytes expected;
    for (int n = 1; n <= 247; ++n) {
        const FrameBytes probe = probe_of(n);
        expected.insert(expected.end(), probe.begin(), probe.end());
    }
    const FrameBytes activation = probe_of(5);
    expected.insert(expected.end(), activation.begin(), activation.end());
    EXPECT_EQ(line.take_written(), expected);
}

TEST_F(SilentSearch, SpeedSearchWithoutAnswerKeepsTheSpeed) {
    start();
    glav().N_poisk_scor->trigger();
    EXPECT_EQ(run->boxes.shown, std::vector<std::string>{"№5 не отвечает ни на одной из скоростей   при Pb=0 и Sb=1"});
    const QStringList lines = lines_of(glav().ListBox1);
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], " ищем скорость для №=5  [ Pb=0, Sb=1 ]");
    EXPECT_TRUE(lines[2].startsWith(" конец в: "));
    EXPECT_EQ(glav().link_settings().baud, 9600u);
    EXPECT_EQ(line.line_speed(), 9600u) << "the activation at the hide reopened the port";
    EXPECT_EQ(glav().StatusBar1[5]->text(), "№5 ищет скорость ");
    EXPECT_FALSE(glav().Timer_opros->isActive());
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
    glav().adr_scor()[1] = 4;
    glav().adr_scor()[c.press_at] = 4;
    const QColor colour_before = glav().ListBox1->palette().color(QPalette::Text);
    const int activations = glav().activation_count();

    {
        DuringSearch watch([&] {
            if (glav().link_settings().sysnum == c.press_at && run->program->msg().isVisible())
                press(glav(), Qt::Key_X);
        });
        (glav().*c.entry)->trigger();
    }

    EXPECT_FALSE(run->program->msg().isVisible());
    EXPECT_TRUE(glav().Timer_opros->isActive()) << "restarted in periodic mode";
    EXPECT_EQ(glav().ListBox1->palette().color(QPalette::Text), colour_before);
    EXPECT_TRUE(run->boxes.shown.empty());
    EXPECT_EQ(glav().activation_count(), activations + 1);
    for (const QString& l : lines_of(glav().ListBox1))
        EXPECT_FALSE(l.contains("прошло") || l.startsWith("Ответил") || l.contains("конец в")) << l.toStdString();

    EXPECT_EQ(glav().link_settings().sysnum, c.press_at);
    EXPECT_EQ(glav().adr_scor()[c.press_at], 4) << "its probe never ended";
    EXPECT_EQ(glav().adr_scor()[1], c.writes_first_entry ? 0 : 4);
    EXPECT_EQ(glav().link_settings().baud, 9600u);
    EXPECT_EQ(line.line_speed(), 9600u);
    const FrameBytes written = line.take_written();
    const FrameBytes activation = probe_of(c.press_at);
    ASSERT_GE(written.size(), activation.size());
    EXPECT_EQ(FrameBytes(written.end() - static_cast<long>(activation.size()), written.end()), activation)
        << "the activation reads the address the search left";
}

INSTANTIATE_TEST_SUITE_P(Rows, XAbort,
                         ::testing::Values(XAbortCase{"number search", &TFglav::N_poisk_num, 10, true},
                                           XAbortCase{"device search", &TFglav::N_poisk_pribor, 2, true},
                                           XAbortCase{"speed search", &TFglav::N_poisk_scor, 5, false}),
                         [](const auto& row) { return row_name(row.param.what); });

TEST(SpeedSearch, FindsADeviceAt19200AndOpensThePortThere) {
    bool polling_before = false, polling_during = true;
    auto tool = search_until_answered(
        {"addr=5,baud=19200"},
        [&](ToolOnSim& t) {
            TFglav& glav = t.glav();
            glav.TabSheet1->RGtyp_opros->set_item_index(0);
            glav.ToolButton1->trigger();
            polling_before = glav.Timer_opros->isActive();
            DuringSearch watch([&] { polling_during = polling_during && glav.Timer_opros->isActive(); });
            glav.N_poisk_scor->trigger();
        },
        [](ToolOnSim& on) { return on.glav().adr_scor()[5] == 3; });
    TFglav& glav = tool->glav();
    SimProcess& sim = tool->sim;
    ToolRun& run = tool->run;
    EXPECT_TRUE(polling_before);
    EXPECT_FALSE(polling_during) << "stopped while the search runs";
    EXPECT_TRUE(glav.Timer_opros->isActive()) << "runs again after it";

    const QStringList lines = lines_of(glav.ListBox1);
    ASSERT_GE(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], " ищем скорость для №=5  [ Pb=0, Sb=1 ]");
    EXPECT_TRUE(lines[2].startsWith(" конец в: "));
    EXPECT_EQ(lines.back(), "№5 ответил на 19200  [ Pb=0, Sb=1 ]");
    EXPECT_EQ(glav.StatusBar1[5]->text(), " Ответил на Скорость Обмена: 19200");
    EXPECT_EQ(glav.link_settings().baud, 19200u);
    EXPECT_EQ(glav.link_settings().scor, 2) << "no search changes the speed code";
    EXPECT_EQ(glav.adr_scor()[5], 3);
    EXPECT_TRUE(run.boxes.shown.empty());

    // Tried at 4800 and 9600, found at 19200; the activation at the hide
    // still asks at the old 9600; 38400 and up are never tried.
    const std::vector<std::string> expected(5, hex_text(probe_of(5)));
    EXPECT_EQ(requests_heard(sim, expected.size()), expected);

    glav.Timer_opros->stop();
    glav.N_yes_otvet->trigger();
    EXPECT_EQ(glav.ListBox1->item(glav.ListBox1->count() - 1)->text(), " #=5 V=19200 : Pb=0 Sb=1 : OK!")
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
    SimProcess sim({"--device", c.device});
    ConfigDir config;
    ToolRun run(config, ports_at(sim.link_path()));
    TFglav& glav = run.glav();
    ASSERT_TRUE(run.show_and_wait(1));
    glav.ListBox1->hide();
    const auto adr_scor_before = glav.adr_scor();
    const std::size_t heard_before = requests_heard(sim, 1).size();

    glav.N_yes_otvet->trigger();

    EXPECT_TRUE(glav.ListBox1->isVisible());
    ASSERT_GE(glav.ListBox1->count(), 1);
    EXPECT_EQ(glav.ListBox1->currentRow(), glav.ListBox1->count() - 1);
    EXPECT_EQ(glav.ListBox1->item(glav.ListBox1->count() - 1)->text(), c.line);
    EXPECT_EQ(run.boxes.shown, c.message ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    EXPECT_EQ(glav.adr_scor(), adr_scor_before);
    QTest::qWait(50);
    EXPECT_EQ(glav.activation_count(), 1) << "no wait window, no activation";
    const std::vector<std::string> heard = requests_heard(sim, heard_before + 1);
    ASSERT_EQ(heard.size(), heard_before + 1) << "one request";
    EXPECT_EQ(heard.back(), hex_text(probe_of(5)));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AnswerCheck,
    ::testing::Values(AnswerCase{"silent address 5", kDevice7, " #=5 V=9600 : Pb=0 Sb=1 :  УВЫ... нет ответа", true},
                      AnswerCase{"answering address 5", "addr=5,baud=9600", " #=5 V=9600 : Pb=0 Sb=1 : OK!", false}),
    [](const auto& row) { return row_name(row.param.what); });

}  // namespace
