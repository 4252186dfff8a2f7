// The trend's history and its decimation, without widgets; the view's
// cursor keys and marks with a clock of the test's own.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QSet>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "trend/trend_bands.h"
#include "trend/trend_decimation.h"
#include "trend/trend_history.h"
#include "trend/trend_view.h"

namespace {

// The value is ten times the percent and the step is fixed at 3, so a series picked by mistake
// gives other numbers: 50 percent goes with 500 and step 3. Tests of the step curve overwrite the
// step afterwards.
TrendSample at_percent(float percent, uint8_t address = 5, uint32_t baud = 9600) {
    TrendSample s;
    s.address = address;
    s.baud = baud;
    s.izmproc = percent;
    s.izmznach = percent * 10;
    s.step = 3;
    return s;
}

std::string utf8_list(const QStringList& names) { return names.join(QStringLiteral(", ")).toStdString(); }

// Drops the times so that a run can be compared with a plain list of numbers; tests that care
// about the time order look at the run itself.
std::vector<double> run_values(const PlotRun& run) {
    std::vector<double> v;
    for (const PlotPoint& p : run) v.push_back(p.value);
    return v;
}

TEST(TrendHistory, ARingOfSmallCapacityDropsTheOldestAndKeepsTheOrder) {
    // Six entries at 0 to 5000 ms go into four places, so those at 0 and 1000 are pushed out.
    // Index 0 is then the oldest survivor, 2000 ms, and the failure made at i = 4 sits at index 2.
    TrendHistory history(4);
    for (int i = 0; i < 6; ++i) {
        if (i == 4)
            history.add_failure(1000 * i);
        else
            history.add_sample(1000 * i, at_percent(float(i)));
    }
    ASSERT_EQ(history.size(), 4u);
    const std::vector<int64_t> expected = {2000, 3000, 4000, 5000};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(history.at(i).time_ms, expected[i]);
    EXPECT_FLOAT_EQ(history.at(0).sample.izmproc, 2);
    EXPECT_FALSE(history.at(2).has_values());
    ASSERT_NE(history.last_with_values(), nullptr);
    EXPECT_FLOAT_EQ(history.last_with_values()->sample.izmproc, 5);

    // Wrapped several times over: still the newest four, and a sample whose
    // value has been dropped is no longer "the last with values".
    for (int i = 6; i < 13; ++i) history.add_sample(1000 * i, at_percent(float(i)));
    // Four failures fill the whole ring at 13000 to 16000 ms and push out the last sample, hence
    // the null result. The first time not before 14500 is 15000, at index 2.
    for (int i = 13; i < 17; ++i) history.add_failure(1000 * i);
    EXPECT_EQ(history.at(0).time_ms, 13000);
    EXPECT_EQ(history.last_with_values(), nullptr);
    EXPECT_EQ(history.first_at_or_after(14500), 2u);
}

TEST(TrendHistory, AClockSetBackKeepsTimesInOrder) {
    TrendHistory history(8);
    history.add_sample(5000, at_percent(1));
    history.add_sample(3000, at_percent(2));
    // The second entry arrives with 3000 but is stored with the 5000 of the one before it, so
    // times may repeat but do not run backwards.
    EXPECT_EQ(history.at(1).time_ms, 5000);
}

// The curve breaks at every failure and every change of device, and
// nowhere else; one section per address or speed.
TEST(TrendHistory, FailuresAndAChangeOfDeviceBreakTheCurve) {
    TrendHistory history;
    struct Entry {
        bool failure;
        uint8_t address;
        uint32_t baud;
        TrendPoint::Kind kind;
    };
    // The failure carries no device, and its zeros here are not passed on. The sample after it is
    // from the same device and stays a plain sample, so a device is compared across the failure.
    // The last two sections differ in address alone and in speed alone.
    const std::vector<Entry> entries = {
        {false, 5, 9600, TrendPoint::Kind::sample},    {false, 5, 9600, TrendPoint::Kind::sample},
        {true, 0, 0, TrendPoint::Kind::failure},       {false, 5, 9600, TrendPoint::Kind::sample},
        {false, 6, 9600, TrendPoint::Kind::section},   {false, 6, 9600, TrendPoint::Kind::sample},
        {false, 6, 19200, TrendPoint::Kind::section},
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto t = int64_t(i) * 1000;
        if (entries[i].failure)
            history.add_failure(t);
        else
            history.add_sample(t, at_percent(float(i), entries[i].address, entries[i].baud));
        EXPECT_EQ(history.at(i).kind, entries[i].kind) << "entry " << i;
    }
    // 7000 ms over 700 columns is 10 ms a column, far finer than the 1000 ms between entries, so
    // nothing is thinned out and the breaks can be checked exactly. The failure at index 2 leaves
    // no point, while a section's own sample is the first point of the new run: 4 and 6.
    const auto runs = decimate(history, 0, history.size(), TrendSeries::percent, 0, 7000, 700);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(run_values(runs[0]), (std::vector<double>{0, 1}));
    EXPECT_EQ(run_values(runs[1]), (std::vector<double>{3}));
    EXPECT_EQ(run_values(runs[2]), (std::vector<double>{4, 5}));
    EXPECT_EQ(run_values(runs[3]), (std::vector<double>{6}));
}

// A day of samples in 100 columns: at most two points a column, and a
// one-sample spike survives.
TEST(TrendDecimation, ManySamplesBecomeAtMostTwoAColumnKeepingTheExtremes) {
    TrendHistory history;
    const int n = 86400;
    // One column covers 864 samples, and the spike at 40000 falls inside column 46, counted from
    // 0. Taking every n-th sample or an average would lose or flatten it; keeping each column's
    // lowest and highest does not.
    for (int i = 0; i < n; ++i) history.add_sample(int64_t(i) * 1000, at_percent(i == 40000 ? 99.f : 50.f));
    const auto runs = decimate(history, 0, history.size(), TrendSeries::percent, 0, int64_t(n) * 1000, 100);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_LE(runs[0].size(), 200u);
    const std::vector<double> values = run_values(runs[0]);
    EXPECT_EQ(*std::max_element(values.begin(), values.end()), 99.0);
    EXPECT_EQ(*std::min_element(values.begin(), values.end()), 50.0);
    // A column's two extremes must come out by time, not lowest first, or the line would run
    // backwards within the column.
    EXPECT_TRUE(std::is_sorted(runs[0].begin(), runs[0].end(),
                               [](const PlotPoint& a, const PlotPoint& b) { return a.time_ms < b.time_ms; }));
}

TEST(TrendDecimation, APositionBetweenStepsIsPlottedAndOneWithoutRBreaksTheStepCurve) {
    TrendHistory history;
    TrendSample s = at_percent(1);
    // With step 0 the plotted position comes from tew and res instead, here 3.5. The sample with
    // res 0 still has its measured values, yet it breaks the step curve because no position can be
    // had from it. The third keeps res 0 but has a step of its own, so 7 is plotted.
    s.step = 0;
    s.tew = 25;
    s.res = 10;
    history.add_sample(0, s);  // between steps 3 and 4
    s.res = 0;
    history.add_sample(1000, s);  // not computable
    s.step = 7;
    history.add_sample(2000, s);
    const auto runs = decimate(history, 0, history.size(), TrendSeries::step, 0, 3000, 300);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(run_values(runs[0]), (std::vector<double>{3.5}));
    EXPECT_EQ(run_values(runs[1]), (std::vector<double>{7}));
}

// The view with its own clock: marks on the time axis, the keys moving the
// cursor over points with values only, and pause holding the time axis.
TEST(TrendViewKeys, CursorKeysSkipFailuresAndPauseHoldsTheAxis) {
    int64_t now = 1'700'000'000'000;
    TrendView view(100);
    // The clock reads the local variable by reference, so each change of now moves the view's time
    // without waiting.
    view.set_clock([&] { return now; });
    view.show();
    const std::vector<int> kinds = {0, 0, 1, 0, 2};  // sample, failure, new device
    for (int kind : kinds) {
        // Time moves on before each entry, so the five lie at now - 4000 up to now once the loop
        // ends. The samples read 1, 2, 4 and 5 percent, with the failure in third place.
        now += 1000;
        if (kind == 1)
            view.add_failure();
        else
            view.add_sample(at_percent(float(now % 100000 / 1000), kind == 2 ? 6 : 5));
    }
    // The first sample opens no section mark, and neither does the return of the same device after
    // the failure; the change to address 6 does.
    EXPECT_EQ(view.failure_marks(), (std::vector<double>{double(now - 2000)}));
    EXPECT_EQ(view.section_marks(), (std::vector<double>{double(now)}));

    view.plots->setFocus();
    // Home goes to the oldest sample. The first step right reaches now - 3000, the second passes
    // the failure at now - 2000 and lands on now - 1000.
    QTest::keyClick(view.plots, Qt::Key_Home);
    EXPECT_EQ(view.cursor_time(), now - 4000);
    QTest::keyClick(view.plots, Qt::Key_Right);
    QTest::keyClick(view.plots, Qt::Key_Right);
    EXPECT_EQ(view.cursor_time(), now - 1000) << "over the failure";
    QTest::keyClick(view.plots, Qt::Key_End);
    EXPECT_EQ(view.cursor_time(), now);
    QTest::keyClick(view.plots, Qt::Key_Left);
    EXPECT_EQ(view.cursor_time(), now - 1000);
    EXPECT_TRUE(view.Ecursor->text().contains(QStringLiteral("ТЕ"))) << view.Ecursor->text().toStdString();

    view.Bpause->click();
    const int64_t held = view.shown_end_ms();
    now += 5000;
    view.add_sample(at_percent(1));
    EXPECT_EQ(view.shown_end_ms(), held);
    // The five entries from the loop, the failure among them, and the one added while paused make
    // six.
    EXPECT_EQ(view.history().size(), kinds.size() + 1) << "the history fills during the pause";
    view.Bpause->click();
    EXPECT_GE(view.shown_end_ms(), now);
    // The bound is 600000 / 30 = 20000 ms: after the pause the right edge may stand up to 20 s
    // ahead of the clock, but not behind it.
    EXPECT_LE(view.shown_end_ms(), now + 10 * 60000 / 30) << "within a step of the axis";
    EXPECT_TRUE(view.plots->accessibleDescription().startsWith(QStringLiteral("тренд:")));
    EXPECT_TRUE(view.plots->accessibleDescription().contains(QStringLiteral("последние значения")));

    // Every control of the window has a name of its own for assistive technology.
    QStringList names;
    // The search goes through nested children too. The plots are let through by pointer, since
    // they are none of the three control classes.
    for (QWidget* w : view.findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) &&
            w != view.plots)
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        // Trimming makes a name of blanks count as empty.
        names << a->text(QAccessible::Name).trimmed();
    }
    // A control added to the window changes this count, which also guards against a search that
    // finds nothing. The set below it shrinks if two names are equal.
    EXPECT_EQ(names.size(), 5);
    EXPECT_FALSE(names.contains(QString())) << utf8_list(names);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << utf8_list(names);
}

}  // namespace
