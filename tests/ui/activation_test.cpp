// The activation sequence against torem-sim: what goes over the wire, what
// the window shows, and when the sequence runs again.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "about_box/TFabout.h"
#include "main_window/TFglav.h"
#include "pages/readings_page.h"
#include "wait_window/TFmsg.h"
#include "port_window/TFcomdcb.h"
#include "rtu_frames.h"
#include "sim_process.h"
#include "ui_fixture.h"
#include "wire_log.h"

namespace {

using namespace std::chrono_literals;

// Brightness 2 and mode 1: the track bar stays at its top, the mode group moves.
const char* const kDevice5 =
    "addr=5,baud=9600,name=ТОРЕМ5,version=V1.02 demo,res=6,kol_step=10,por_step=9,light=2,v_ind=1";

TEST(Activation, AnsweringDeviceIsReadAddressFirstAndItsSpeedRemembered) {
    SimProcess sim({"--device", kDevice5});
    ConfigDir config;
    ToolRun run(config, ports_at(sim.link_path()));
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(run.show_and_wait(1));

    std::vector<std::string> expected = {hex_text(read_request(5, 3, 0x0800, 1))};  // the address read first
    for (const std::string& read : full_query_requests(5)) {
        expected.push_back(read);
        // The mode group moves from no item to the first: one write of 1, right after the setting block.
        if (read == hex_text(read_request(5, 3, 0x0A00, 8))) expected.push_back(hex_text(write_request(5, 0x0A05, {1})));
    }
    expected.push_back(hex_text(read_request(5, 4, 0x0200, 3)));  // name
    expected.push_back(hex_text(read_request(5, 4, 0x020A, 5)));  // version
    ASSERT_TRUE(sim.wait_for_log(expected.back().substr(0, 14)));
    EXPECT_EQ(requests_heard(sim), expected) << sim.log_text();

    EXPECT_EQ(main_window.speed_memory()[5], 2) << "speed code of 9600 bit/s";
    EXPECT_EQ(glav.Ed_name->text(), "ТОРЕМ5");
    EXPECT_EQ(glav.Ed_version->text(), "V1.02 demo");
    EXPECT_EQ(glav.TabSheet1->LEres->text(), "6");
    EXPECT_EQ(glav.TabSheet1->LEkol_step->text(), "10");
    EXPECT_EQ(glav.TabSheet1->LEpor_step->text(), "9");
    // The monitor keeps the last exchange: the version read and its 15-byte reply.
    ASSERT_EQ(glav.LBtuda->count(), 1);
    EXPECT_EQ(glav.LBtuda->item(0)->text().toStdString(), hex_text(read_request(5, 4, 0x020A, 5)) + " ");
    ASSERT_EQ(glav.LBsuda->count(), 1);
    EXPECT_TRUE(glav.LBsuda->item(0)->text().startsWith("05 04 0A 56 31 2E 30 32 20 64 65 6D 6F "));
    EXPECT_TRUE(glav.LBsuda->item(0)->text().endsWith("  dl=15"));
    EXPECT_TRUE(run.boxes.shown.empty());
    EXPECT_EQ(main_window.info_list().count(), 0);
}

// The line's pauses, counted as they begin; how many had begun when the
// window was painted for the first time; and the paints of the window's
// widgets that fell inside the first activation, after its first pause.
class FirstPaintWatch : public QObject, public ISleep {
public:
    void watch(TFglav& window) {
        window_ = &window;
        qApp->installEventFilter(this);
        connect(&window, &TFglav::activated, this, [this] { activated_ = true; });
    }
    void sleep_ms(unsigned ms) override {
        ++pauses;
        real_.sleep_ms(ms);
    }
    int pauses = 0;
    int pauses_at_first_paint = -1;
    int paints_between_requests = 0;
    int paints_after_activation = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Paint || !widget || widget->window() != window_) return false;
        if (pauses_at_first_paint < 0) pauses_at_first_paint = pauses;
        if (activated_)
            ++paints_after_activation;
        else if (pauses > 0)
            ++paints_between_requests;
        return false;
    }

private:
    QtSleep real_;
    TFglav* window_ = nullptr;
    bool activated_ = false;
};

// The first paint of the whole window outlasts the pauses between requests
// at 115200 bit/s: it comes before the activation's first exchange, and the
// values the activation fills in are painted after its last one, not inside
// its pauses.
TEST(Activation, TheWindowIsPaintedBeforeTheFirstExchange) {
    SimProcess sim({"--request-wire", "--device", "addr=5,baud=115200"});
    ConfigDir config;
    config.write_ini("[связь]\r\nНОМЕР=5\r\nСКОРОСТЬ=115200\r\nПЕРИОД ОПРОСА=0\r\n");
    RecordingBoxes boxes;
    FirstPaintWatch paint;
    ProgramOptions options;
    options.messages = &boxes;
    options.sleep = &paint;
    options.port_paths = ports_at(sim.link_path());
    options.settings_path = config.ini_path();
    options.program_dir = config.dir();
    Program program(options);
    paint.watch(program.glav());
    program.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.glav().activation_count() == 1; }, 10000));

    EXPECT_EQ(paint.pauses_at_first_paint, 0) << "pauses of the line begun before the window's first paint";
    EXPECT_GT(paint.pauses, 0);
    // What the activation filled in is painted once it has ended, not between its requests.
    EXPECT_EQ(paint.paints_between_requests, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return paint.paints_after_activation > 0; }, 5000));
    // The activation itself goes on as ever: the address read first, answered.
    const std::vector<std::string> heard = requests_heard(sim);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), hex_text(read_request(5, 3, 0x0800, 1)));
    EXPECT_EQ(MainWindowDriver(program.glav()).speed_memory()[5], 6) << "speed code of 115200 bit/s";
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(Activation, DeviceAtAnotherAddressIsNotReportedAndNothingElseIsAsked) {
    SimProcess sim({"--device", "addr=7,baud=9600"});
    ConfigDir config;
    ToolRun run(config, ports_at(sim.link_path()));
    ASSERT_TRUE(run.show_and_wait(1));
    QTest::qWait(100);
    EXPECT_EQ(requests_heard(sim), std::vector<std::string>{hex_text(read_request(5, 3, 0x0800, 1))});
    EXPECT_EQ(run.window().speed_memory()[5], 0);
    EXPECT_EQ(run.window().speed_memory()[7], 0);
    EXPECT_TRUE(run.boxes.shown.empty());
    EXPECT_EQ(run.window().info_list().count(), 0);
    EXPECT_TRUE(run.glav().Ed_name->text().isEmpty());
}

// Focus changes between the program's windows, on a silent line.
class FocusChanges : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(run.show_and_wait(1)); }
    void focus(QWidget& w) {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    ConfigDir config;
    SilentLine line;
    ToolRun run{config, ports_at(line.path())};
};

TEST_F(FocusChanges, FocusBackFromTheWaitWindowRunsTheActivationAgain) {
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    line.take_written();
    main_window.polling_timer().start();

    focus(run.program->msg());
    EXPECT_FALSE(main_window.polling_timer().isActive()) << "deactivation stops the polling timer";
    run.program->msg().hide();
    focus(glav);
    ASSERT_TRUE(run.wait_activations(2));
    EXPECT_FALSE(main_window.polling_timer().isActive()) << "activation does not start it again";
    EXPECT_EQ(line.take_written(), read_request(5, 3, 0x0800, 1));

    focus(run.program->comdcb());
    focus(glav);
    ASSERT_TRUE(run.wait_activations(3));
}

TEST_F(FocusChanges, TheModalAboutBoxClosesOnEnterAndDoesNotActivate) {
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    main_window.polling_timer().start();
    bool seen_open = false;
    QTimer::singleShot(50, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        seen_open = modal == &run.program->about();
        if (modal) QTest::keyClick(modal, Qt::Key_Return);
    });
    main_window.trigger("N_about");  // returns when the box is closed
    EXPECT_TRUE(seen_open);
    EXPECT_FALSE(run.program->about().isVisible());
    EXPECT_EQ(run.program->about().result(), QDialog::Accepted);
    QTest::qWait(100);
    EXPECT_EQ(glav.activation_count(), 1);
    EXPECT_TRUE(main_window.polling_timer().isActive()) << "a modal box leaves polling as it was";
    EXPECT_TRUE(line.take_written().size() == 8) << "only the first activation's address read";
}

}  // namespace
