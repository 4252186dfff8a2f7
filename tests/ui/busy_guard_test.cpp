// While a synchronous operation runs, the window takes no user input, the
// key query sees Q and X in either keyboard layout, a modal box opened by
// the operation still works, and the sleep keeps the window alive.
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>

#include "U_main/TFglav.h"
#include "platform/busy_input_guard.h"
#include "platform/qt_message_box.h"
#include "platform/qt_sleep.h"
#include "ui_fixture.h"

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

TEST_F(BusyGuard, SwallowsInputRecordsQAndXAndRefusesToClose) {
    guard.begin(&glav);
    guard.pressed_since_last_query(Key::Q);
    guard.pressed_since_last_query(Key::X);

    QTest::mouseClick(glav.Binitport, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(glav.LB_initport->count(), 0) << "the click is swallowed";

    press(&glav, Qt::Key_Q, "q");
    EXPECT_TRUE(guard.pressed_since_last_query(Key::Q));
    EXPECT_FALSE(guard.pressed_since_last_query(Key::Q)) << "a press counts once";
    EXPECT_FALSE(guard.pressed_since_last_query(Key::X));
    press(&glav, kCyrillicChe, QString(QChar(0x447)));
    EXPECT_TRUE(guard.pressed_since_last_query(Key::X));
    press(&glav, kCyrillicShortI, QString(QChar(0x439)));
    EXPECT_TRUE(guard.pressed_since_last_query(Key::Q));

    EXPECT_FALSE(glav.close()) << "the window that runs the operation stays open";
    EXPECT_TRUE(glav.isVisible());
    guard.end();

    QTest::mouseClick(glav.Binitport, Qt::LeftButton);
    EXPECT_EQ(glav.LB_initport->count(), 9) << "input goes through again";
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

}  // namespace
