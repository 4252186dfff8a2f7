// The speed each device answered at, as the searches and the activation after
// them leave it in the per-address memory: a device found at another speed
// than the one of the window's speed code is remembered at its own, so the
// line overview reaches it at that speed after another device became current.
#include <QAction>
#include <QPointer>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include "main_window/TFglav.h"
#include "overview/TFobzor.h"
#include "overview/overview_model.h"
#include "tool_on_fake_line.h"

namespace {

const OverviewRow* row_of(TFobzor& overview, int address) {
    for (const OverviewRow& row : overview.poller().rows())
        if (row.address == address) return &row;
    return nullptr;
}

TEST(SpeedMemory, ADeviceFoundAtAnotherSpeedIsRememberedAtTheSpeedItAnsweredAt) {
    ToolOnFakeLine tool({"addr=3,baud=9600", "addr=12,baud=19200"});
    ASSERT_TRUE(tool.show_and_wait(1));
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    // The device search at 9600 bit/s, ended with Q once it has found 12.
    tool.line.on_request = [&](const std::vector<uint8_t>&) {
        if (main_window.speed_memory()[12] != 0) QTest::keyClick(glav.windowHandle(), Qt::Key_Q);
    };
    main_window.trigger("N_poisk_pribor");
    tool.line.on_request = nullptr;
    // The activation when the wait window goes reads 12, at 19200 bit/s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return glav.activation_count() >= 2; }, 10000));
    ASSERT_EQ(main_window.link().sysnum, 12);
    ASSERT_EQ(main_window.link().baud, 19200u);
    EXPECT_EQ(main_window.link().scor(), 3) << "one speed, one code";
    EXPECT_EQ(main_window.left_column().speed, "19200") << "the left column shows the speed in use";
    EXPECT_EQ(main_window.status()[2], " Скорость: 19200");
    EXPECT_EQ(main_window.speed_memory()[3], 2);
    EXPECT_EQ(main_window.speed_memory()[12], 3) << "the code of 19200 bit/s, where 12 answered the activation";

    // Device 3 made current; the overview then reaches 12 at its own speed.
    main_window.trigger("N_obzor");
    QPointer<TFobzor> first(glav.obzor());
    ASSERT_TRUE(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->poller().rounds_done() >= 1; }, 20000));
    first->choose_row(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 10000));
    ASSERT_EQ(main_window.link().sysnum, 3);

    main_window.trigger("N_obzor");
    TFobzor* overview = glav.obzor();
    ASSERT_TRUE(overview);
    ASSERT_TRUE(QTest::qWaitFor([&] { return overview->poller().rounds_done() >= 1; }, 20000));
    const OverviewRow* row12 = row_of(*overview, 12);
    ASSERT_NE(row12, nullptr);
    EXPECT_EQ(OverviewModel::cell_text(*row12, OverviewModel::speed).toStdString(), "19200");
    EXPECT_FALSE(row12->silent) << row12->failure_text;
    overview->close();
}

}  // namespace
