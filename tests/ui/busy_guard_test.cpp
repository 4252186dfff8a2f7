// While a synchronous operation runs, the window handles no user input and
// handles it, in order, when the operation ends; the key query sees Q and X
// in either keyboard layout, a modal box opened by the operation still
// works, and the sleep keeps the window alive.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <vector>

#include "main_window/TFglav.h"
#include "widgets/radio_group.h"
#include "pages/readings_page.h"
#include "desktop/busy_input_guard.h"
#include "desktop/qt_message_box.h"
#include "desktop/qt_sleep.h"
#include "rtu_frames.h"
#include "sim_process.h"
#include "ui_fixture.h"
#include "wire_log.h"

namespace {

constexpr int kCyrillicShortI = 0x419;  // the Q key in a Russian layout
constexpr int kCyrillicChe = 0x427;     // the X key

void press(QWidget* w, int key, const QString& text) {
    QTest::sendKeyEvent(QTest::KeyAction::Click, w->windowHandle(), static_cast<Qt::Key>(key), text,
                        Qt::NoModifier);
}

class BusyGuard : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(run.show_and_wait(1)); }

    ConfigDir config;
    SilentLine line;
    ToolRun run{config, ports_at(line.path())};
    TFglav& glav = run.glav();
    BusyInputGuard& guard = run.program->guard();
};

TEST_F(BusyGuard, HoldsInputBackRecordsQAndXAndClosesAfterTheOperation) {
    // A box that takes letters, to see which keys reach it and in what order.
    auto* edit = new QLineEdit(&glav);
    edit->show();
    glav.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&glav));
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    guard.begin(&glav);
    guard.pressed_since_last_query(Key::Q);
    guard.pressed_since_last_query(Key::X);

    press(&glav, Qt::Key_A, "a");
    press(&glav, Qt::Key_Q, "q");
    EXPECT_TRUE(guard.pressed_since_last_query(Key::Q));
    EXPECT_FALSE(guard.pressed_since_last_query(Key::Q)) << "a press counts once";
    EXPECT_FALSE(guard.pressed_since_last_query(Key::X));
    press(&glav, kCyrillicChe, QString(QChar(0x447)));
    EXPECT_TRUE(guard.pressed_since_last_query(Key::X));
    press(&glav, kCyrillicShortI, QString(QChar(0x439)));
    EXPECT_TRUE(guard.pressed_since_last_query(Key::Q));
    press(&glav, Qt::Key_B, "b");
    // Through the window, as a user's click comes; last, as it takes the focus.
    QTest::mouseClick(glav.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      glav.Binitport->mapTo(&glav, glav.Binitport->rect().center()));
    QCoreApplication::processEvents();
    EXPECT_EQ(glav.LB_initport->count(), 0) << "nothing is handled inside the operation";
    EXPECT_EQ(edit->text(), "");

    EXPECT_FALSE(glav.close()) << "the window that runs the operation stays open";
    QCoreApplication::processEvents();
    EXPECT_TRUE(glav.isVisible());
    guard.end();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !glav.isVisible(); })) << "the close is asked again";
    EXPECT_EQ(glav.LB_initport->count(), 9) << "the click acts after the operation";
    EXPECT_EQ(edit->text(), "ab") << "keys in order; Q and X were the operation's";
}

TEST_F(BusyGuard, AModalBoxOpenedByTheOperationTakesItsInput) {
    QtMessageBox boxes;
    boxes.set_parent(&glav);
    guard.begin(&glav);
    bool closed_by_enter = false;
    QTimer::singleShot(50, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_Return);
        closed_by_enter = true;
    });
    boxes.show_message("проверка");  // returns once the box is closed
    EXPECT_TRUE(closed_by_enter);
    EXPECT_FALSE(guard.pressed_since_last_query(Key::Q));
    guard.end();
}

// Real mouse presses and releases on the window, made while polling ticks
// run at 9600 bit/s: each click reads its group once its tick has ended, in
// the order made, before the next tick, and no read of a click falls inside
// a tick.
TEST(BusyGuardPolling, ClicksMadeInsideTicksAreReadAfterTheTickInOrder) {
    SimProcess sim({"--device", "addr=5,baud=9600"});
    ConfigDir config;
    config.write_ini("[связь]\r\nНОМЕР=5\r\nСКОРОСТЬ=9600\r\nПЕРИОД ОПРОСА=1\r\n");
    ToolRun run(config, ports_at(sim.link_path()));
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    // Ticks due 50 ms apart, each far longer than that: the next one is
    // always due when one ends, and the clicks held back during it still
    // come first.
    glav.set_polling_second_ms(50);
    ASSERT_TRUE(run.show_and_wait(1));
    BusyInputGuard& guard = run.program->guard();
    TReadingsPage& page = *glav.TabSheet1;

    const std::string address_read = hex_text(read_request(5, 3, 0x0800, 1));
    const std::string switches_read = hex_text(read_request(5, 2, 0x0000, 4));
    const std::string keys_read = hex_text(read_request(5, 1, 0x0000, 8));
    const auto address_reads = [&] {
        const auto heard = requests_heard(sim);
        return static_cast<std::size_t>(std::count(heard.begin(), heard.end(), address_read));
    };
    const auto click = [&](QWidget* w) {
        const QPoint at = w->mapTo(&glav, w->rect().center());
        QTest::mousePress(glav.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(glav.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    };
    // What is clicked inside the first, second and third tick.
    const std::vector<std::vector<QWidget*>> clicks = {
        {page.STdinputs, page.STkluchK1K2, page.STdinputs}, {page.STdinputs}, {page.STkluchK1K2, page.STdinputs}};

    const std::size_t start = requests_heard(sim).size();
    const std::size_t reads_before = address_reads();
    std::size_t ticks_clicked = 0;
    // Inside a tick: busy, and its address read is the newest one heard.
    QTimer poll_input;
    QObject::connect(&poll_input, &QTimer::timeout, [&] {
        if (ticks_clicked == clicks.size() || !guard.busy() || address_reads() != reads_before + ticks_clicked + 1)
            return;
        for (QWidget* w : clicks[ticks_clicked]) click(w);
        ++ticks_clicked;
    });
    poll_input.start(2);
    page.RGtyp_opros->item(0)->click();
    main_window.trigger("ToolButton1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return address_reads() > reads_before + clicks.size(); }, 20000));
    main_window.trigger("ToolButton1");
    poll_input.stop();
    ASSERT_EQ(ticks_clicked, clicks.size());

    std::vector<std::string> expected;
    for (const auto& tick_clicks : clicks) {
        expected.push_back(address_read);
        for (const std::string& r : full_query_requests(5)) expected.push_back(r);
        for (QWidget* w : tick_clicks) expected.push_back(w == page.STdinputs ? switches_read : keys_read);
    }
    expected.push_back(address_read);
    auto heard = requests_heard(sim);
    heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(start));
    heard.resize(std::min(heard.size(), expected.size()));
    EXPECT_EQ(heard, expected);
}

TEST_F(BusyGuard, SleepLastsItsTimeAndLetsTimersFire) {
    QtSleep sleep;
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    const auto start = std::chrono::steady_clock::now();
    sleep.sleep_ms(40);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(40));
    EXPECT_TRUE(fired);
}

// The short pauses around each frame (1 to 10 ms) end on the clock, not on
// the event loop's next whole millisecond, and what waits for the event
// loop is still handled during them.
TEST_F(BusyGuard, ShortSleepsLastTheirTimeAndHandleWhatIsWaiting) {
    QtSleep sleep;
    for (unsigned ms : {0u, 1u, 2u, 3u, 5u, 10u, 15u, 16u}) {
        SCOPED_TRACE(ms);
        bool handled = false;
        QTimer::singleShot(0, [&] { handled = true; });
        const auto start = std::chrono::steady_clock::now();
        sleep.sleep_ms(ms);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms));
        EXPECT_TRUE(handled);
    }
}

// A key query is on the exchange's path, between a reply and the next
// request: it takes the keys but leaves what waits to be painted to the
// pause that begins the next exchange, which the line takes anyway.
TEST_F(BusyGuard, AKeyQueryTakesKeysAndLeavesThePaintToThePause) {
    class CountsPaints : public QWidget {
    public:
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent*) override { ++paints; }
    };
    auto* panel = new CountsPaints;
    panel->setParent(&glav);
    panel->show();
    glav.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&glav));
    press(&glav, Qt::Key_Shift, QString());  // the window's first key shows its focus frames
    QtSleep sleep;
    sleep.sleep_ms(0);
    guard.begin(&glav);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int before = panel->paints;
        press(&glav, Qt::Key_Q, QStringLiteral("q"));
        panel->update();
        EXPECT_TRUE(guard.pressed_since_last_query(Key::Q));
        EXPECT_FALSE(guard.pressed_since_last_query(Key::X));
        EXPECT_EQ(panel->paints, before) << "painted by the key query";
        sleep.sleep_ms(1);
        EXPECT_EQ(panel->paints, before + 1) << "not painted in the pause";
    }
    guard.end();
}

}  // namespace
