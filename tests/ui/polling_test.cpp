// The polling cycle: its states, the ticks of the polling timer, and what a
// lost device does. Most tests run on torem-sim's device in process, on the
// fake port and virtual time, and run each tick by hand; the ticks of the
// real timer run against torem-sim on a pty, with a second of the polling
// period shortened so that they come in milliseconds.
#include <QAction>
#include <algorithm>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "main_window/TFglav.h"
#include "widgets/radio_group.h"
#include "pages/readings_page.h"
#include "rtu_frames.h"
#include "sim_process.h"
#include "tool_on_fake_line.h"
#include "ui_fixture.h"
#include "wire_log.h"

namespace {

const char* const kIni = "[связь]\r\nНОМЕР=5\r\nСКОРОСТЬ=115200\r\nПЕРИОД ОПРОСА=1\r\n";
const char* const kDevice = "addr=5,baud=115200";
const QString kRequestHint = QStringLiteral(" Для обновления информации нажмите кнопку \"запрос\" ");
const std::string kAddressRead = hex_text(read_request(5, 3, 0x0800, 1));

std::size_t address_reads_in(const std::vector<std::string>& heard) {
    return static_cast<std::size_t>(std::count(heard.begin(), heard.end(), kAddressRead));
}

// What the tests do with the window, on either line.
class PollingWindow : public ::testing::Test {
protected:
    TFglav& glav() { return *window; }
    MainWindowDriver main_window() { return MainWindowDriver(glav()); }
    TReadingsPage& page() { return *window->TabSheet1; }
    QString hint() { return main_window().status()[5]; }
    void choose_periodic_and_start() {
        page().RGtyp_opros->item(0)->click();
        main_window().trigger("ToolButton1");
    }

    TFglav* window = nullptr;
};

// On the fake line a second of the period lasts so long that the timer
// never comes due while a test runs: the test runs each tick itself.
constexpr int kLongSecondMs = 100000;

class Polling : public PollingWindow {
protected:
    void SetUp() override {
        window = &tool.glav();
        glav().set_polling_second_ms(kLongSecondMs);
        ASSERT_TRUE(tool.show_and_wait(1));
    }
    // The timer's tick, as when its interval has passed.
    void tick() {
        ASSERT_TRUE(main_window().polling_timer().isActive()) << "a stopped timer does not tick";
        ASSERT_TRUE(QMetaObject::invokeMethod(&main_window().polling_timer(), "timeout"));
    }
    std::size_t address_reads() { return address_reads_in(tool.line.heard()); }
    // The device stays on the line and hears every request, but answers none.
    void silence_the_device() {
        auto answer = tool.port().device;
        tool.port().device = [answer](const std::vector<uint8_t>& request, const LineSettings& line) {
            FakePort::Answer a = answer(request, line);
            a.bytes.clear();
            return a;
        };
    }

    ToolOnFakeLine tool{{kDevice}, {}, kIni};
};

TEST_F(Polling, OnRequestTheToolButtonStaysUpAndStartsNothing) {
    EXPECT_FALSE(main_window().periodic_mode());
    EXPECT_FALSE(page().Bzapros->isHidden());
    main_window().trigger("ToolButton1");
    EXPECT_FALSE(main_window().action("ToolButton1").isChecked());
    EXPECT_EQ(main_window().action("ToolButton1").text(), "пуск");
    EXPECT_FALSE(main_window().polling_timer().isActive());
}

TEST_F(Polling, TheTickAfterTheDeviceFallsSilentEndsPeriodicPolling) {
    const std::size_t reads_before = address_reads();
    choose_periodic_and_start();
    tick();
    tick();
    ASSERT_EQ(address_reads(), reads_before + 2);
    ASSERT_TRUE(main_window().periodic_mode());
    silence_the_device();
    tick();
    ASSERT_FALSE(main_window().periodic_mode()) << "the first tick without an answer ends it";

    ASSERT_EQ(main_window().info_list().count(), 1);
    EXPECT_EQ(main_window().info_lines().value(0), "sys_num=5 перестал отвечать на  scor=115200");
    EXPECT_EQ(page().RGtyp_opros->item_index(), 1);
    EXPECT_FALSE(page().Bzapros->isHidden());
    EXPECT_FALSE(main_window().action("ToolButton1").isChecked());
    EXPECT_EQ(main_window().action("ToolButton1").text(), "пуск");
    EXPECT_EQ(hint(), kRequestHint);
    EXPECT_FALSE(main_window().info_list().isHidden()) << "the list shows why polling stopped";
    EXPECT_FALSE(main_window().polling_timer().isActive());
}

// A tick that had something to say leaves the information list showing it
// until a tick that has nothing to say; lines that came while the list was
// hidden are in view when it is shown.
TEST_F(Polling, TheListShowsWhyATickFailedUntilATickSucceeds) {
    QListWidget* list = &main_window().info_list();
    const auto last_line_in_view = [list] {
        const QRect last = list->visualItemRect(list->item(list->count() - 1));
        return !last.isEmpty() && list->viewport()->rect().contains(last);
    };
    choose_periodic_and_start();
    tick();
    ASSERT_TRUE(list->isHidden()) << "a tick with nothing to say hides it";
    for (int i = 0; i < 40; ++i) glav().info(QStringLiteral("строка %1").arg(i));

    const auto answering = tool.port().device;
    silence_the_device();
    tick();
    ASSERT_EQ(list->count(), 41);
    EXPECT_EQ(list->item(40)->text(), "sys_num=5 перестал отвечать на  scor=115200");
    QTest::qWait(50);  // the window settles
    EXPECT_FALSE(list->isHidden());
    EXPECT_TRUE(last_line_in_view());

    tool.port().device = answering;
    choose_periodic_and_start();
    tick();
    EXPECT_TRUE(list->isHidden()) << "the next tick that succeeds hides it";
}

// Counts a widget's show and hide events.
class ShowsAndHides : public QObject {
public:
    explicit ShowsAndHides(QWidget* widget) { widget->installEventFilter(this); }
    int shows = 0;
    int hides = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        shows += event->type() == QEvent::Show ? 1 : 0;
        hides += event->type() == QEvent::Hide ? 1 : 0;
        return false;
    }
};

// A tick with nothing to say leaves the hidden list alone: the window is
// neither laid out nor painted for it, and the wire is the tick's as ever.
TEST_F(Polling, ATickWithNothingToSayNeverShowsTheList) {
    choose_periodic_and_start();
    tick();
    QListWidget* list = &main_window().info_list();
    ASSERT_TRUE(list->isHidden());
    const ShowsAndHides counted(list);
    const std::size_t heard_before = tool.line.heard().size();
    tick();
    tick();
    EXPECT_EQ(counted.shows, 0);
    EXPECT_EQ(counted.hides, 0);
    const std::vector<std::string> one_tick = {
        kAddressRead,
        hex_text(read_request(5, 2, 0x0000, 4)),
        hex_text(read_request(5, 4, 0x0214, 5)),
        hex_text(read_request(5, 3, 0x0A05, 1)),
        hex_text(read_request(5, 1, 0x0000, 8)),
        hex_text(read_request(5, 3, 0x0A00, 8)),
        hex_text(read_request(5, 4, 0x0010, 13)),
    };
    std::vector<std::string> expected = one_tick;
    expected.insert(expected.end(), one_tick.begin(), one_tick.end());
    const std::vector<std::string>& heard = tool.line.heard();
    EXPECT_EQ(std::vector<std::string>(heard.begin() + static_cast<std::ptrdiff_t>(heard_before), heard.end()),
              expected);
    EXPECT_TRUE(list->isHidden());
}

TEST_F(Polling, AnAddressWithoutAKnownSpeedStopsTheTimerUntilThePageIsShownAgain) {
    main_window().speed_memory()[5] = 0;
    const std::size_t reads_before = address_reads();
    choose_periodic_and_start();
    tick();
    EXPECT_FALSE(main_window().polling_timer().isActive());
    ASSERT_EQ(main_window().info_list().count(), 1);
    EXPECT_EQ(main_window().info_lines().value(0), "scor=0 а скорость-то потерялась");
    EXPECT_EQ(hint(), "  сброшен ПЕРИОДИЧЕСКИЙ опрос (перестал отвечать ) ");
    EXPECT_EQ(main_window().action("ToolButton1").text(), "стоп");
    EXPECT_TRUE(main_window().periodic_mode());
    EXPECT_FALSE(main_window().info_list().isHidden());

    main_window().show_page(1);
    main_window().show_page(0);
    tick();  // one more such tick
    EXPECT_EQ(main_window().info_list().count(), 2);
    EXPECT_FALSE(main_window().polling_timer().isActive());
    EXPECT_EQ(address_reads(), reads_before) << "no request without a speed";
}

TEST_F(Polling, LeavingThePagePausesAndShowingItResumes) {
    choose_periodic_and_start();
    tick();
    tick();
    const std::size_t heard_before = tool.line.heard().size();
    main_window().show_page(1);
    EXPECT_FALSE(main_window().polling_timer().isActive());
    EXPECT_TRUE(main_window().polling_on());
    EXPECT_EQ(tool.line.heard().size(), heard_before);
    const std::size_t paused_at = address_reads();

    main_window().show_page(0);
    EXPECT_TRUE(main_window().polling_timer().isActive());
    EXPECT_EQ(utf8(hint()), " Идет периодический опрос каждые 2c");
    tick();
    EXPECT_EQ(address_reads(), paused_at + 1);
}

// The real timer against torem-sim on a pty: its ticks at the period, each
// one's requests at the line's own pace.
constexpr int kSecondMs = 40;

class PollingOnAPty : public PollingWindow {
protected:
    void SetUp() override {
        config.write_ini(kIni);
        run = std::make_unique<ToolRun>(config, ports_at(sim.link_path()));
        window = &run->glav();
        glav().set_polling_second_ms(kSecondMs);
        ASSERT_TRUE(run->show_and_wait(1));
    }
    std::size_t address_reads() { return address_reads_in(requests_heard(sim)); }
    bool wait_address_reads(std::size_t n) {
        return QTest::qWaitFor([&] { return address_reads() >= n; }, 10000);
    }

    SimProcess sim{{"--device", kDevice}};
    ConfigDir config;
    std::unique_ptr<ToolRun> run;
};

TEST_F(PollingOnAPty, StartTicksEveryPeriodAndAPeriodChangeTakesTheNewInterval) {
    page().RGtyp_opros->item(0)->click();
    EXPECT_TRUE(page().Bzapros->isHidden());
    EXPECT_EQ(hint(), " Для запуска периодического опроса нажмите кнопку ПУСК");
    EXPECT_FALSE(main_window().polling_timer().isActive()) << "choosing the type starts nothing";

    const std::size_t reads_before = address_reads();
    main_window().trigger("ToolButton1");
    EXPECT_TRUE(main_window().action("ToolButton1").isChecked());
    EXPECT_EQ(main_window().action("ToolButton1").text(), "стоп");
    EXPECT_TRUE(main_window().polling_on());
    EXPECT_EQ(main_window().polling_timer().interval(), kSecondMs) << "the first tick one second after the press";

    ASSERT_TRUE(wait_address_reads(reads_before + 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hint() == " Запущен ПЕРИОДИЧЕСКИЙ опрос (Т= 2c)"; })) << utf8(hint());
    EXPECT_EQ(main_window().polling_timer().interval(), 2 * kSecondMs);
    EXPECT_TRUE(main_window().info_list().isHidden()) << "a tick that reached the address read hides the list";
    // Each tick: the address read, unseen by the monitor, then the full query.
    const auto heard = requests_heard(sim);
    const auto tick = std::find(heard.rbegin(), heard.rend(), kAddressRead).base() - 1;
    EXPECT_EQ(std::vector<std::string>(tick + 1, std::min(tick + 7, heard.end())), full_query_requests(5));

    glav().CBtime_opros->setCurrentIndex(3);
    emit glav().CBtime_opros->activated(3);
    EXPECT_EQ(main_window().link().period, 10);
    EXPECT_EQ(main_window().link().period_index, 3);
    EXPECT_EQ(main_window().polling_timer().interval(), 10 * kSecondMs);
    EXPECT_TRUE(main_window().polling_timer().isActive());

    main_window().trigger("ToolButton1");  // up again
    EXPECT_EQ(main_window().action("ToolButton1").text(), "пуск");
    EXPECT_FALSE(main_window().polling_timer().isActive());
    EXPECT_FALSE(main_window().polling_on());
    EXPECT_TRUE(main_window().periodic_mode());
}

// The shortest period with ticks longer than the period: a tick falls due
// while one runs, and none starts inside another.
TEST_F(PollingOnAPty, TicksDueDuringATickWaitForItAndDoNotPileUp) {
    glav().set_polling_second_ms(1);
    glav().CBtime_opros->setCurrentIndex(0);
    emit glav().CBtime_opros->activated(0);
    const std::size_t start = requests_heard(sim).size();
    const std::size_t reads_before = address_reads();
    choose_periodic_and_start();
    ASSERT_TRUE(wait_address_reads(reads_before + 6));
    main_window().trigger("ToolButton1");
    QTest::qWait(50);

    auto heard = requests_heard(sim);
    heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(start));
    std::vector<std::string> one_tick = {kAddressRead};
    for (const std::string& r : full_query_requests(5)) one_tick.push_back(r);
    ASSERT_GE(heard.size(), 5 * one_tick.size());
    for (std::size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], one_tick[i % one_tick.size()]) << "request " << i << ": ticks interleaved";
}

// A message box from the link inside a tick: the ticks that fall due while
// it is open start no second exchange and no second box.
TEST(PollingWithABrokenPort, TicksWaitForTheMessageBoxOfATick) {
    ConfigDir config;
    config.write_ini("[связь]\r\nНОМЕР=5\r\nПЕРИОД ОПРОСА=0\r\n");
    ToolRun run(config, missing_ports(config));
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    glav.set_polling_second_ms(5);
    ASSERT_TRUE(run.show_and_wait(1));
    run.boxes.shown.clear();
    int ticks_seen_open = 0;
    run.boxes.while_open = [&] {
        QTest::qWait(100);  // twenty periods
        ++ticks_seen_open;
    };
    main_window.speed_memory()[5] = 2;  // as if the device had answered once
    glav.TabSheet1->RGtyp_opros->item(0)->click();
    main_window.trigger("ToolButton1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main_window.periodic_mode(); }, 10000));
    QTest::qWait(50);
    // The one tick's address read: its transmission fails on the closed port.
    ASSERT_EQ(run.boxes.shown.size(), 1u);
    EXPECT_EQ(run.boxes.shown[0].rfind("ошибка при передаче= ", 0), 0u);
    EXPECT_EQ(ticks_seen_open, 1);
    EXPECT_FALSE(main_window.polling_timer().isActive()) << "the failed address read ended periodic polling";
}

}  // namespace
