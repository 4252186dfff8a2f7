// The line's health counters in the windows, on the emulated line in
// process and virtual time: the overview's columns, their sorting and reset,
// and the window "связь".
#include <QAccessible>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "line_health/line_health_window.h"
#include "line_health/reply_histogram.h"
#include "main_window/TFglav.h"
#include "overview/TFobzor.h"
#include "overview/overview_model.h"
#include "tool_on_fake_line.h"

namespace {

// Passed to set_polling_second_ms by open_overview, so that waiting for several rounds stays
// short.
constexpr int kSecondMs = 100;

// One character's time at 9600 and 19200 bit/s, 8N1, us.
constexpr int64_t kChar9600Us = 10 * 1'000'000 / 9600;
// 8N1 takes ten bits a character: a start bit, eight data bits and a stop bit. Integer division
// drops the fraction, giving 1041 us at 9600 and 520 us at 19200, and the exact comparisons below
// depend on that rounding.
constexpr int64_t kChar19200Us = 10 * 1'000'000 / 19200;
// A measurement block's reply: 13 registers, 31 bytes; the line's turnaround 1 ms.
constexpr int64_t kMeasurementReplyBytes = 31;
constexpr int64_t kTurnaroundUs = 1000;

QString ms(int64_t us) { return QLocale::system().toString(static_cast<double>(us) / 1000.0, 'f', 1); }
QString percent(double value) { return QLocale::system().toString(value, 'f', 1); }

// One device for each case: 5 is the healthy current one, 7 spoils its replies, and 12 answers
// well at another speed.
struct HealthOnTheLine : ::testing::Test {
    // 5 answers (the current device), 7 answers with a broken CRC, 12 answers at 19200.
    ToolOnFakeLine tool{{"addr=5,baud=9600", "addr=7,baud=9600,bad_crc", "addr=12,baud=19200"}};
    TFglav& glav() { return tool.glav(); }
    MainWindowDriver main_window() { return MainWindowDriver(glav()); }
    const LineHealth& health() { return glav().core().health; }

    // The order counts: the polling second is set before the window is shown, and the speeds of 7
    // and 12 are in the speed memory, indexed by address, before the overview opens. EXPECT_TRUE
    // is used because ASSERT_TRUE cannot stand in a function that returns a value.
    TFobzor& open_overview() {
        glav().set_polling_second_ms(kSecondMs);
        EXPECT_TRUE(tool.show_and_wait(1));
        main_window().speed_memory()[7] = 2;
        main_window().speed_memory()[12] = 3;
        main_window().trigger("N_obzor");
        return *glav().obzor();
    }
    // At least the given number, since polling may finish a further round between two looks at the
    // counter.
    static bool wait_rounds(TFobzor& overview, int rounds) {
        return QTest::qWaitFor([&] { return overview.poller().rounds_done() >= rounds; }, 20000);
    }
    // The row the table shows for an address, in its present order.
    static int row_of(const QAbstractItemModel& model, int address) {
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.index(r, OverviewModel::address).data().toInt() == address) return r;
        return -1;
    }
    // An address without a row gives row -1, an invalid index and so an empty text; a check for an
    // empty cell cannot tell that from a missing row.
    static QString text(const QAbstractItemModel& model, int address, int column) {
        return model.index(row_of(model, address), column).data().toString();
    }
};

TEST_F(HealthOnTheLine, OverviewColumnsShowEachDevicesCountersAtTheEnd) {
    TFobzor& overview = open_overview();
    ASSERT_TRUE(wait_rounds(overview, 3));
    // Stopped before anything is compared, so that counters and table cells describe the same
    // moment.
    overview.poller().stop();
    const QAbstractItemModel& model = *overview.TVdevices->model();

    const QStringList headers = {"ответов, %", "нет ответа", "ошибок CRC", "исключений", "прочих сбоев", "медиана, мс",
                                 "95%, мс"};
    // The headers are checked from valid_share onwards, so these columns must stay consecutive and
    // in this order in the model's enumeration.
    for (int i = 0; i < headers.size(); ++i)
        EXPECT_EQ(model.headerData(OverviewModel::valid_share + i, Qt::Horizontal).toString(), headers[i]);
    EXPECT_EQ(OverviewModel::p95_reply + 1, OverviewModel::column_count) << "the counters' columns come last";

    const DeviceHealth& seven = *health().device(7, 9600);
    // Three rounds give at least three requests to device 7. Equality with requests then shows
    // that every one was counted as a CRC error and none as a missing reply.
    EXPECT_GE(seven.counts.crc, 3u);
    EXPECT_EQ(seven.counts.crc, seven.counts.requests);
    // A share of zero is shown as a number here because requests were made; after a reset, with no
    // request, the cell is empty.
    EXPECT_EQ(text(model, 7, OverviewModel::valid_share), percent(0));
    EXPECT_EQ(text(model, 7, OverviewModel::crc), QString::number(seven.counts.crc));
    EXPECT_EQ(text(model, 7, OverviewModel::no_reply), "0");
    EXPECT_EQ(text(model, 7, OverviewModel::median_reply), "") << "no valid reply was timed";
    for (int address : {5, 12}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(text(model, address, OverviewModel::valid_share), percent(100));
        EXPECT_EQ(text(model, address, OverviewModel::crc), "0");
        EXPECT_EQ(text(model, address, OverviewModel::other_failures), "0");
        EXPECT_FALSE(text(model, address, OverviewModel::median_reply).isEmpty());
    }
}

TEST_F(HealthOnTheLine, ResetZeroesTheCountersAndLaterRoundsTimeTheMeasurementExactly) {
    TFobzor& overview = open_overview();
    ASSERT_TRUE(wait_rounds(overview, 2));
    const QAbstractItemModel& model = *overview.TVdevices->model();
    EXPECT_EQ(overview.Breset->text(), "сбросить счётчики");
    overview.Breset->click();
    // Checked straight after the click, before any wait lets another round add to the counters.
    EXPECT_EQ(health().line().counts.requests, 0u);
    EXPECT_EQ(text(model, 7, OverviewModel::crc), "0");
    EXPECT_EQ(text(model, 5, OverviewModel::valid_share), "") << "no request since the reset";

    // After the first round only measurement blocks go out: every reply is timed alike.
    const int from = overview.poller().rounds_done();
    // rounds_done goes on counting through the reset, so the target is relative. Two more rounds
    // are needed because one may be under way at the reset; the second is sure to begin after it.
    ASSERT_TRUE(wait_rounds(overview, from + 2));
    overview.poller().stop();
    // At 9600 this is 1000 + 31 * 1041 = 33271 us, and at 19200 it is 1000 + 31 * 520 = 17120 us.
    const int64_t five = kTurnaroundUs + kMeasurementReplyBytes * kChar9600Us;
    const int64_t twelve = kTurnaroundUs + kMeasurementReplyBytes * kChar19200Us;
    // The maximum would show a reply slower than 33271 us, and the minimum of device 12 one faster
    // than 17120 us, such as a timing left over from another kind of request.
    EXPECT_EQ(health().device(5, 9600)->times.figures().max_us, five);
    EXPECT_EQ(health().device(12, 19200)->times.figures().min_us, twelve);
    EXPECT_EQ(text(model, 5, OverviewModel::median_reply), ms(five));
    EXPECT_EQ(text(model, 5, OverviewModel::p95_reply), ms(five));
    EXPECT_EQ(text(model, 12, OverviewModel::median_reply), ms(twelve));
    EXPECT_EQ(text(model, 7, OverviewModel::valid_share), percent(0));
}

TEST_F(HealthOnTheLine, SortingByTheShareOfRepliesPutsTheFailingDeviceFirstAndEnterStillChoosesIt) {
    TFobzor& overview = open_overview();
    ASSERT_TRUE(wait_rounds(overview, 2));
    overview.poller().stop();
    QTableView* view = overview.TVdevices;
    view->sortByColumn(OverviewModel::valid_share, Qt::AscendingOrder);
    // Device 7 has a share of 0 and the other two have 100. Those two tie, so just the first row
    // is checked.
    EXPECT_EQ(view->model()->index(0, OverviewModel::address).data().toInt(), 7);
    view->sortByColumn(OverviewModel::address, Qt::DescendingOrder);
    // Shows that addresses sort as numbers: sorted as text in descending order, 7 would come
    // before 12.
    EXPECT_EQ(view->model()->index(0, OverviewModel::address).data().toInt(), 12);
    EXPECT_EQ(view->model()->index(2, OverviewModel::address).data().toInt(), 5);

    // Becomes null when the overview is destroyed, which is how the test sees that Enter closed
    // it. The reference overview must not be used after that point.
    QPointer<TFobzor> watched(&overview);
    // Row 0 of the view as sorted now is device 12, so the choice has to go through the sorted
    // order to reach the right address and speed.
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 10000));
    EXPECT_EQ(main_window().link().sysnum, 12);
    EXPECT_EQ(main_window().link().baud, 19200u);
}

TEST_F(HealthOnTheLine, TheLinkWindowShowsTheCurrentDeviceAndTheLineToAssistiveTechnology) {
    ASSERT_TRUE(tool.show_and_wait(1));
    main_window().trigger("N_svyaz");
    LineHealthWindow* window = glav().svyaz();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "связь");
    EXPECT_TRUE(window->GBdevice->title().contains("5, 9600")) << window->GBdevice->title().toStdString();

    // A reference to the live counters, not a copy: the last part of the test sees the next
    // exchange through it.
    const DeviceHealth& five = *health().device(5, 9600);
    // With no valid reply yet, the value and histogram checks below could agree on zeros and prove
    // nothing.
    ASSERT_GT(five.counts.valid, 0u);
    EXPECT_EQ(window->device_values[0]->text(), QString::number(five.counts.requests));
    EXPECT_EQ(window->device_values[1]->text(), QString::number(five.counts.valid));
    EXPECT_EQ(window->line_values[0]->text(), QString::number(health().line().counts.requests));
    // The bins have to add up to the number of timed replies, so that a very short or very long
    // time is not left out of the histogram.
    size_t binned = 0;
    for (size_t n : window->histogram->bins()) binned += n;
    EXPECT_EQ(binned, five.times.size());

    // A value's name is the value; its caption is the description.
    for (QLabel* value : window->device_values) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(value);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), value->text());
        EXPECT_FALSE(a->text(QAccessible::Description).isEmpty());
    }
    QAccessibleInterface* bars = QAccessible::queryAccessibleInterface(window->histogram);
    EXPECT_EQ(bars->text(QAccessible::Name), window->histogram->text());
    EXPECT_EQ(bars->text(QAccessible::Description), "распределение времени ответа");

    // The device's next exchange shows at the next refresh.
    const uint64_t before = five.counts.requests;
    // A result of 0 means the read succeeded. The next line then makes sure that it counted as
    // exactly one request.
    ASSERT_EQ(glav().core().master.read_address(5), 0);
    ASSERT_EQ(five.counts.requests, before + 1);
    // Called by hand, so the test need not wait for the window to refresh itself.
    window->refresh();
    EXPECT_EQ(window->device_values[0]->text(), QString::number(five.counts.requests));
}

}  // namespace
