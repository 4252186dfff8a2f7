// The trend's bands and what it writes: each value axis follows its data
// with a small margin and round labels, the three plot areas line up on one
// time axis, and the readout, the saved picture and the status line name
// the device, the date and both files.
#include <QChart>
#include <QChartView>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "trend/trend_axis_scale.h"
#include "trend/trend_bands.h"
#include "trend/trend_export.h"
#include "trend/trend_texts.h"
#include "trend/trend_view.h"

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

int64_t local_ms(int day, int hour, int minute, int second) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second)).toMSecsSinceEpoch();
}

bool is_round(double interval) {
    const double mantissa = interval / std::pow(10.0, std::floor(std::log10(interval)));
    return std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9;
}

TEST(TrendAxisScale, FollowsTheDataWithASmallMarginAndRoundLabels) {
    struct Case {
        double low, high;
        double axis_low_at_least, axis_high_at_most;  // how far the axis may reach
    };
    const Case cases[] = {
        {6, 270, -20, 290},        // the values that gave −100…300
        {0, 100, -10, 110},        // percent over its whole range
        {95, 96, 94.8, 96.2},      // a small change far from zero
        {-5, 5, -6, 6},            // both signs
        {10, 10, 9, 11},           // flat: the curve in the middle of its band
        {0, 0, -1, 1},             // flat at zero
        {2, 2, 1, 3},              // a step that stays
        {1000, 1000.002, 999.99, 1000.01},  // noise on a large value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << "…" << c.high);
        const AxisScale s = axis_scale_for(c.low, c.high);
        EXPECT_LT(s.low, c.low) << "room below the lowest value";
        EXPECT_GT(s.high, c.high) << "room above the highest value";
        EXPECT_GE(s.low, c.axis_low_at_least);
        EXPECT_LE(s.high, c.axis_high_at_most);
        if (c.high > c.low) {
            EXPECT_LE(s.high - s.low, 1.25 * (c.high - c.low)) << "a small margin";
        }
        EXPECT_TRUE(is_round(s.tick_interval)) << s.tick_interval;
        const double labels = std::floor(s.high / s.tick_interval) - std::ceil(s.low / s.tick_interval) + 1;
        EXPECT_GE(labels, 2) << s.tick_interval;
        EXPECT_LE(labels, 6) << s.tick_interval;
        // The labels tell neighbours apart at the decimals they are written with.
        const QString a = QString::number(std::ceil(s.low / s.tick_interval) * s.tick_interval, 'f', s.decimals);
        const QString b = QString::number((std::ceil(s.low / s.tick_interval) + 1) * s.tick_interval, 'f', s.decimals);
        EXPECT_NE(a, b);
    }
    // No data: a plain axis rather than one of infinities.
    const AxisScale none = axis_scale_for(std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(none.low, 0);
    EXPECT_EQ(none.high, 1);
}

TrendSample sample(float percent, uint8_t address = 5, uint32_t baud = 9600) {
    TrendSample s;
    s.address = address;
    s.baud = baud;
    s.izmproc = percent;
    s.izmznach = percent * 3;
    s.step = uint8_t(percent / 10 + 1);
    return s;
}

// A view on a clock of its own with ten minutes of data: the value going
// 6…270 ТЕ, a failed query, and a second device at the end.
class TrendBandsView : public ::testing::Test {
protected:
    void SetUp() override {
        view.set_clock([this] { return now; });
        view.resize(800, 600);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        for (int i = 0; i <= 88; ++i) {
            now += 5000;
            if (i == 40)
                view.add_failure();
            else
                view.add_sample(sample(2 + float(i), i < 80 ? 5 : 7, i < 80 ? 9600 : 19200));
        }
        QTest::qWait(20);  // the layout's redraw after the first show
    }
    int64_t now = local_ms(16, 4, 30, 0);
    TrendView view{1000};
};

TEST_F(TrendBandsView, EachQuantityHasItsBandScaledToItsOwnDataOnOneTimeAxis) {
    // Values 6…270 ТЕ: the axis hugs them as the scale says.
    const struct {
        TrendSeries series;
        double low, high;
    } shown[] = {{TrendSeries::percent, 2, 90}, {TrendSeries::value, 6, 270}, {TrendSeries::step, 1, 10}};
    for (const auto& s : shown) {
        const AxisScale expected = axis_scale_for(s.low, s.high);
        const AxisScale axis = view.shown_scale(s.series);
        EXPECT_DOUBLE_EQ(axis.low, expected.low) << int(s.series);
        EXPECT_DOUBLE_EQ(axis.high, expected.high) << int(s.series);
        EXPECT_DOUBLE_EQ(axis.tick_interval, expected.tick_interval) << int(s.series);
    }
    // The bands lie one under another, their plot areas at the same columns
    // and of one height.
    std::vector<QRectF> areas;
    for (TrendSeries s : {TrendSeries::percent, TrendSeries::value, TrendSeries::step}) {
        QChartView* band = view.plots->view(s);
        areas.push_back(band->chart()->plotArea().translated(band->pos()));
    }
    for (std::size_t i = 1; i < areas.size(); ++i) {
        EXPECT_EQ(areas[i].left(), areas[0].left());
        EXPECT_EQ(areas[i].width(), areas[0].width());
        EXPECT_NEAR(areas[i].height(), areas[0].height(), 1);
        EXPECT_GE(areas[i].top(), areas[i - 1].bottom()) << "band " << i << " overlaps the one above";
    }
    EXPECT_GT(areas[0].height(), 80);
}

TEST_F(TrendBandsView, TheReadoutNamesTheDeviceWithItsNameOnceKnown) {
    view.place_cursor(local_ms(16, 4, 30, 50));
    EXPECT_EQ(utf8(view.Ecursor->text()), "04:30:50   11.000 %   33.000 ТЕ   ступень 2   (адрес 5, 9600 бит/с)");
    view.set_device_name(5, QStringLiteral("ТОРЕМ "));
    EXPECT_EQ(utf8(view.Ecursor->text()), "04:30:50   11.000 %   33.000 ТЕ   ступень 2   (адрес 5, 9600 бит/с, ТОРЕМ)");
    view.place_cursor(now);
    EXPECT_TRUE(view.Ecursor->text().endsWith(QStringLiteral("(адрес 7, 19200 бит/с)"))) << utf8(view.Ecursor->text());
}

TEST_F(TrendBandsView, SavingWritesAPictureWithDateDevicesAndLegendAndNamesBothFiles) {
    view.set_device_name(5, QStringLiteral("ТОРЕМ"));
    view.place_cursor(local_ms(16, 4, 33, 0));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("тренд.png"));
    view.set_path_chooser([&] { return png; });
    view.Bsave->click();
    EXPECT_EQ(utf8(view.Lstatus->text()),
              utf8(QStringLiteral("сохранено: %1 и %2").arg(png, dir.filePath(QStringLiteral("тренд.csv")))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("тренд.csv"))));

    // Above the plots as they are in the window: the header and the legend,
    // its swatches in the colours of the curves and the marks.
    const QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    const QImage plots = view.plots->grab().toImage();
    EXPECT_EQ(picture.width(), plots.width());
    const int header = picture.height() - plots.height();
    ASSERT_GT(header, 30);
    EXPECT_EQ(picture.copy(0, header, plots.width(), plots.height()).convertToFormat(QImage::Format_RGB32),
              plots.convertToFormat(QImage::Format_RGB32));
    for (const LegendEntry& entry : TrendBands::legend()) {
        bool found = false;
        for (int y = 0; y < header && !found; ++y)
            for (int x = 0; x < picture.width() && !found; ++x) found = picture.pixelColor(x, y) == entry.colour;
        EXPECT_TRUE(found) << utf8(entry.text);
    }
    const QString target = qEnvironmentVariable("TOREM_TREND_SCREENSHOT");
    if (!target.isEmpty()) {
        EXPECT_TRUE(picture.save(target + QStringLiteral("/trend_saved.png")));
        EXPECT_TRUE(view.grab().save(target + QStringLiteral("/trend_window.png")));
    }
}

TEST(TrendTexts, ThePicturesHeaderTellsTheSpanWithItsDateAndTheDevices) {
    TrendHistory history;
    history.add_sample(local_ms(16, 4, 31, 0), sample(10, 5, 9600));
    history.add_failure(local_ms(16, 4, 32, 0));
    history.add_sample(local_ms(16, 4, 33, 0), sample(10, 5, 9600));
    history.add_sample(local_ms(16, 4, 34, 0), sample(10, 7, 19200));
    const TrendDeviceNames names{{5, QStringLiteral("ТОРЕМ")}};

    const QStringList devices = trend_devices_shown(history, 0, history.size(), names);
    EXPECT_EQ(devices, (QStringList{QStringLiteral("адрес 5, 9600 бит/с, ТОРЕМ"), QStringLiteral("адрес 7, 19200 бит/с")}));
    EXPECT_EQ(trend_picture_header(local_ms(16, 4, 30, 0), local_ms(16, 4, 40, 0), devices),
              (QStringList{QStringLiteral("тренд измерения: 16.12.2026 04:30:00 – 04:40:00"),
                           QStringLiteral("приборы: адрес 5, 9600 бит/с, ТОРЕМ; адрес 7, 19200 бит/с")}));
    EXPECT_EQ(trend_picture_header(local_ms(15, 23, 55, 0), local_ms(16, 0, 5, 0), devices.mid(1)),
              (QStringList{QStringLiteral("тренд измерения: 15.12.2026 23:55:00 – 16.12.2026 00:05:00"),
                           QStringLiteral("прибор: адрес 7, 19200 бит/с")}));
    // Only failures in the span: no device answered.
    EXPECT_EQ(trend_devices_shown(history, 1, 2, names), QStringList{});
    EXPECT_EQ(trend_picture_header(0, 1, {}).at(1), QStringLiteral("прибор: нет ответов за это время"));
}

// The user's name for a device comes first, quoted: it may hold commas.
TEST(TrendTexts, TheUsersNameForADeviceComesBeforeItsAddress) {
    TrendHistory history;
    history.add_sample(local_ms(16, 4, 31, 0), sample(10, 5, 9600));
    history.add_sample(local_ms(16, 4, 34, 0), sample(10, 7, 19200));
    const TrendDeviceNames names{{5, QStringLiteral("ТОРЕМ")}};
    DeviceLabels labels;
    labels.set_label(5, "насос 3, щит 2");

    EXPECT_EQ(trend_devices_shown(history, 0, history.size(), names, &labels),
              (QStringList{QStringLiteral("«насос 3, щит 2», адрес 5, 9600 бит/с, ТОРЕМ"),
                           QStringLiteral("адрес 7, 19200 бит/с")}));
    EXPECT_TRUE(trend_cursor_text(local_ms(16, 4, 31, 0), sample(10, 5, 9600), names, &labels)
                    .endsWith(QStringLiteral("(«насос 3, щит 2», адрес 5, 9600 бит/с, ТОРЕМ)")));
}

}  // namespace
