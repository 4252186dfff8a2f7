// The trend against torem-sim: the device's values change while polling
// runs (10 %, 50 %, 90 %), with the device silent in between; the trend
// window shows them in order, breaks at the silence and marks it, reads
// them under the cursor and saves them.
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>

#include "main_window/TFglav.h"
#include "formats/number_texts.h"
#include "widgets/radio_group.h"
#include "pages/readings_page.h"
#include "session/readings_row.h"
#include "sim_process.h"
#include "trend/trend_bands.h"
#include "trend/trend_export.h"
#include "trend/trend_hook.h"
#include "trend/trend_view.h"
#include "ui_fixture.h"

namespace {

constexpr int kSecondMs = 40;

int64_t now_ms() { return QDateTime::currentMSecsSinceEpoch(); }

class Trend : public ::testing::Test {
protected:
    void SetUp() override {
        line = config.dir().toStdString() + "/line";
        start_device(10);
        config.write_ini("[связь]\r\nНОМЕР=5\r\nСКОРОСТЬ=115200\r\nПЕРИОД ОПРОСА=1\r\n");
        run = std::make_unique<ToolRun>(config, ports_at(line));
        glav().set_polling_second_ms(kSecondMs);
        ASSERT_TRUE(run->show_and_wait(1));
    }
    TFglav& glav() { return run->glav(); }
    MainWindowDriver main_window() { return MainWindowDriver(glav()); }
    TrendView& trend() { return run->program->trend().view(); }

    void start_device(int percent) {
        sim = std::make_unique<SimProcess>(std::vector<std::string>{
            "--link", line, "--device",
            "addr=5,baud=115200,step=2,name=ТОРЕМ,izmproc=" + std::to_string(percent) + ".0,izmznach=" + std::to_string(percent * 3) + ".5"});
    }
    std::size_t samples_of(float percent) {
        std::size_t n = 0;
        const TrendHistory& h = trend().history();
        for (std::size_t i = 0; i < h.size(); ++i) n += h.at(i).has_values() && h.at(i).sample.izmproc == percent;
        return n;
    }
    void poll_until(float percent, std::size_t samples) {
        glav().TabSheet1->RGtyp_opros->item(0)->click();
        if (!main_window().action("ToolButton1").isChecked()) main_window().trigger("ToolButton1");
        ASSERT_TRUE(QTest::qWaitFor([&] { return samples_of(percent) >= samples; }, 15000)) << percent;
    }
    // The device falls silent: the tick after it fails and ends polling.
    void silent_spell() {
        sim.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !main_window().periodic_mode(); }, 15000));
    }
    // A device with new values on the same line; the port is opened again.
    void reconnect(int percent) {
        start_device(percent);
        glav().Binitport->click();
    }

    ConfigDir config;
    std::string line;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<ToolRun> run;
};

TEST_F(Trend, HoldsTheValuesInOrderBreaksAtTheSilenceReadsUnderTheCursorAndSaves) {
    const int64_t t0 = now_ms();
    poll_until(10, 2);
    // Opened while polling runs: the trend stands apart, so polling goes on.
    QAction* open = glav().findChild<QAction*>(QStringLiteral("N_trend"));
    ASSERT_NE(open, nullptr);
    open->trigger();
    ASSERT_TRUE(trend().isVisible());
    QTest::qWait(4 * kSecondMs);
    EXPECT_TRUE(main_window().polling_timer().isActive());
    trend().CBspan->setCurrentIndex(0);  // one minute
    poll_until(10, 4);
    silent_spell();
    const int64_t t1 = now_ms();
    reconnect(50);
    poll_until(50, 3);
    silent_spell();
    const int64_t t2 = now_ms();
    reconnect(90);
    poll_until(90, 3);
    main_window().trigger("ToolButton1");  // stop
    const int64_t t3 = now_ms();

    // The history: the three values in order, each within its own time,
    // and a failure between them.
    const TrendHistory& h = trend().history();
    std::vector<float> values;
    std::vector<int64_t> failures;
    const std::vector<std::pair<int64_t, int64_t>> phase = {{t0 - 60000, t1}, {t1, t2}, {t2, t3}};
    for (std::size_t i = 0; i < h.size(); ++i) {
        const TrendPoint& p = h.at(i);
        if (!p.has_values()) {
            failures.push_back(p.time_ms);
            continue;
        }
        if (values.empty() || values.back() != p.sample.izmproc) values.push_back(p.sample.izmproc);
        const std::size_t k = values.size() - 1;
        ASSERT_LT(k, phase.size());
        EXPECT_GE(p.time_ms, phase[k].first) << values.back();
        EXPECT_LE(p.time_ms, phase[k].second) << values.back();
        EXPECT_FLOAT_EQ(p.sample.izmznach, p.sample.izmproc * 3 + 0.5f);
        EXPECT_EQ(p.sample.step_value(), 2);
    }
    EXPECT_EQ(values, (std::vector<float>{10, 50, 90}));
    // At least one failed query in each silent spell (the tick that found
    // the device gone; a full query it cut short may add one).
    const auto failed_between = [&](int64_t from, int64_t to) {
        return std::count_if(failures.begin(), failures.end(), [&](int64_t t) { return t >= from && t <= to; });
    };
    EXPECT_GE(failed_between(t0, t1), 1);
    EXPECT_GE(failed_between(t1, t2), 1);
    EXPECT_EQ(failed_between(t0, t3), std::ptrdiff_t(failures.size()));

    // As drawn: three runs of one value each, never a line across a
    // failure, and the failures marked on the time axis.
    const auto runs = trend().drawn_runs(TrendSeries::percent);
    ASSERT_EQ(runs.size(), 3u);
    for (std::size_t r = 0; r < runs.size(); ++r)
        for (const PlotPoint& p : runs[r]) EXPECT_EQ(p.value, values[r]);
    for (int64_t f : failures)
        for (const PlotRun& r : runs) EXPECT_FALSE(r.front().time_ms < double(f) && r.back().time_ms > double(f));
    EXPECT_EQ(trend().failure_marks(), std::vector<double>(failures.begin(), failures.end()));

    // The cursor: a click on the middle of the 50 % run reads 50 %.
    // Any band takes the click; here the step's, the lowest.
    QChartView* band = trend().plots->view(TrendSeries::step);
    QChart* chart = band->chart();
    const PlotRun& middle = runs[1];
    const double target = (middle.front().time_ms + middle.back().time_ms) / 2;
    const QPointF scene = chart->mapToPosition(QPointF(target, 0.5), chart->series().first());
    QTest::mouseClick(band->viewport(), Qt::LeftButton, {}, band->mapFromScene(scene));
    ASSERT_TRUE(trend().cursor_time().has_value());
    // On the sample nearest the click, which is within a pixel of the
    // target; how far apart the samples are depends on the machine's load.
    const double ms_per_pixel = 60000.0 / chart->plotArea().width();
    const auto [from, to] = trend().shown_points();
    const TrendPoint& nearest = h.at(h.nearest_with_values(int64_t(std::llround(target)), from, to));
    EXPECT_LE(std::abs(double(*trend().cursor_time()) - target), std::abs(double(nearest.time_ms) - target) + ms_per_pixel);
    EXPECT_TRUE(trend().Ecursor->text().contains(measured_text(50).trimmed() + QStringLiteral(" %")))
        << utf8(trend().Ecursor->text());
    EXPECT_TRUE(trend().Ecursor->text().startsWith(
        QDateTime::fromMSecsSinceEpoch(*trend().cursor_time()).toString(QStringLiteral("HH:mm:ss"))));
    // The device as the window read it, its name included.
    EXPECT_TRUE(trend().Ecursor->text().endsWith(QStringLiteral("(адрес 5, 115200 бит/с, ТОРЕМ)")))
        << utf8(trend().Ecursor->text());
    EXPECT_TRUE(trend().plots->accessibleDescription().contains(measured_text(90).trimmed()));

    // Saving: a PNG as wide as the plots with its header above them, a CSV
    // with one row per sample, and the message names both.
    const QString png = config.dir() + QStringLiteral("/тренд.png");
    trend().set_path_chooser([&] { return png; });
    trend().Bsave->click();
    const QImage picture(png);
    EXPECT_EQ(picture.width(), trend().plots->width());
    EXPECT_GT(picture.height(), trend().plots->height());
    EXPECT_EQ(utf8(trend().Lstatus->text()), utf8(QStringLiteral("сохранено: %1 и %2").arg(png, csv_path_beside(png))));
    QFile csv(csv_path_beside(png));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], QString::fromStdString(csv_line(readings_header())));
    EXPECT_EQ(std::size_t(lines.size() - 1), samples_of(10) + samples_of(50) + samples_of(90));
    QStringList percents;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(','));
        ASSERT_EQ(f.size(), 9) << utf8(lines[i]);
        EXPECT_EQ(f[1], "5");
        if (percents.isEmpty() || percents.back() != f[2]) percents << f[2];
    }
    EXPECT_EQ(percents, (QStringList{"10.000", "50.000", "90.000"}));
}

}  // namespace
