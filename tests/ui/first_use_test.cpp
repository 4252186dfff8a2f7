// What a new user meets first: the information list that follows new lines,
// the other windows opening inside the screen with the program's icon, and
// a start without a display.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "about_box/TFabout.h"
#include "help_window/TFhelp.h"
#include "main_window/TFglav.h"
#include "wait_window/TFmsg.h"
#include "port_window/TFcomdcb.h"
#include "desktop/program_icon.h"
#include "tool_on_fake_line.h"
#include "ui_fixture.h"

namespace {

// The failed reads of the tool's own full query add the lines.
TEST(InformationList, FollowsNewLinesFromTheBottomAndStaysWhereTheUserScrolledUp) {
    // The fake line gets an empty device list, so nothing answers and the reads of the full query
    // fail.
    ToolOnFakeLine tool({});
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(tool.show_and_wait(1));
    QListWidget* list = &main_window.info_list();
    list->show();
    // Forty lines are meant to overflow the view. The check on the bar's maximum confirms it,
    // since with nothing to scroll the last line would stay in view whatever the list did.
    for (int i = 0; i < 40; ++i) glav.info(QStringLiteral("строка %1").arg(i));
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "more lines than the view holds";
    // visualItemRect is in viewport coordinates, so contains asks for the whole row: a last line
    // cut off by the lower edge counts as out of view.
    const auto last_line_in_view = [&] {
        return list->viewport()->rect().contains(list->visualItemRect(list->item(list->count() - 1)));
    };
    EXPECT_TRUE(last_line_in_view());

    glav.query_all();
    // The loop above gave 40 of the 46 lines; the start and this query account for the other six.
    EXPECT_EQ(list->count(), 46);
    EXPECT_TRUE(last_line_in_view()) << "a view at the bottom follows";

    bar->setValue(bar->maximum() - 10);  // the user scrolls up
    // Read back rather than computed, because setValue clamps to the bar's range. Even if the
    // range were shorter than 10, the view would end at the top and so still be off the bottom.
    const int kept = bar->value();
    glav.query_all();
    EXPECT_EQ(bar->value(), kept) << "a view scrolled up stays";
    EXPECT_FALSE(last_line_in_view());
}

// Finds the first top-level widget of the given class, hidden ones included, or nullptr. Window
// must be a QObject class with its own Q_OBJECT for the cast to tell it apart.
template <typename Window>
Window* top_level() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(w)) return window;
    return nullptr;
}

// The main window near the screen's bottom right corner: the windows opened
// over it are still wholly inside the screen's available area, each with the
// program's icon; the wait window asks for a title bar without buttons.
TEST(Windows, OpenInsideTheScreenOfTheMainWindowWithTheProgramsIcon) {
    // Declared before the program so that they are destroyed after it: the options hand the
    // program a pointer to boxes and the path of line.
    ConfigDir config;
    SilentLine line;
    RecordingBoxes boxes;
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOREM_HELP_FILE), QDir(config.dir()).filePath("torem.hlp")));
    ProgramOptions options;
    options.messages = &boxes;
    options.port_paths = ports_at(line.path());
    options.settings_path = config.ini_path();
    options.program_dir = config.dir();
    // With no data folders named, the copy just placed in program_dir is the manual that has to
    // open.
    options.help_data_folders = QStringList{};
    Program program(options);
    program.show();
    TFglav& glav = program.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(QTest::qWaitFor([&] { return glav.activation_count() >= 1; }, 10000));

    const QRect area = glav.screen()->availableGeometry();
    // Leaves a corner of about 150 by 100 pixels of the main window in the area. With an available
    // area of 1920x1080 at the origin, bottomRight is (1919, 1079) and the window goes to (1769,
    // 979), so a window placed relative to it without correction would run off the screen.
    glav.move(area.bottomRight() - QPoint(150, 100));
    const QImage icon = program_picture(32).toImage();
    // A failed ASSERT in here leaves the lambda and not the test, so code that goes on to use the
    // pointer has to check it again itself. frameGeometry counts the title bar and borders as well
    // as the contents.
    const auto check = [&](QWidget* window) {
        ASSERT_NE(window, nullptr);
        SCOPED_TRACE(window->objectName().toStdString());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(area.contains(window->frameGeometry()))
            << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "x" << window->frameGeometry().height();
        EXPECT_EQ(window->windowIcon().pixmap(32).toImage(), icon);
    };

    main_window.trigger("N_spravka");
    check(top_level<TFhelp>());
    main_window.trigger("N_obCOM");
    check(top_level<TFcomdcb>());
    // Looked up before it is shown, which works because top_level also returns hidden windows.
    TFmsg* wait = top_level<TFmsg>();
    ASSERT_NE(wait, nullptr);
    wait->show_search(QStringLiteral("Подождите ..... идет поиск"), &glav);
    check(wait);
    const Qt::WindowFlags hints = wait->windowFlags();
    // The mask cuts the flags down to the window type, so the hint bits cannot disturb the
    // comparison.
    EXPECT_EQ(hints & Qt::WindowType_Mask, Qt::Dialog);
    // CustomizeWindowHint turns off the default decorations, after which each wanted one has to be
    // named. Comparing under the whole mask also proves that the system menu, minimise, maximise
    // and close bits are absent.
    EXPECT_EQ(hints & (Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
              Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // close() returns false when the window refuses the close event, so the test has to hide it
    // itself.
    EXPECT_FALSE(wait->close());
    wait->hide();

    bool about_seen = false;
    // Queued before the trigger, because the modal box holds the trigger call in its own event
    // loop and the lambda runs inside that loop. accept() ends the loop and lets the trigger
    // return; about_seen then proves that the lambda got past its assertion.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<TFabout*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        check(about);
        const QPixmap shown = about->findChild<QLabel*>(QStringLiteral("ProgramIcon"))->pixmap();
        EXPECT_EQ(shown.size(), QSize(32, 32));
        EXPECT_EQ(shown.toImage(), icon);
        about_seen = true;
        about->accept();
    });
    main_window.trigger("N_about");
    EXPECT_TRUE(about_seen);
}

// No DISPLAY, no WAYLAND_DISPLAY, no platform chosen: the command line is
// still judged first, then one line tells how to get a display.
TEST(StartWithoutDisplay, EndsWithStatusTwoAndOneLineOfAdvice) {
    ConfigDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child process keeps its settings under this temporary folder, where the last check can
    // look for them.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.dir());
    // The child starts from the test's own environment, where QT_QPA_PLATFORM may name a platform
    // that needs no display; left in, it would let the program start.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    const struct {
        QStringList args;
        const char* said;
    } rows[] = {
        {{}, "xvfb-run"},
        {{QStringLiteral("--no-such-option")}, "no-such-option"},
        {{QStringLiteral("--trace")}, "trace"},
        {{QStringLiteral("stray-argument")}, "лишние аргументы: stray-argument"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.join(' ').toStdString());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TOREM_TOOL_PATH), row.args);
        ASSERT_TRUE(p.waitForFinished(20000));
        // Checked before the exit code, which means something only after a normal exit.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 2);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_TRUE(err.contains(QString::fromUtf8(row.said))) << err.toStdString();
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
        // The advice belongs to the row without arguments. A bad argument has to give its own
        // message without the advice, which shows that the command line was judged before the
        // display.
        EXPECT_EQ(err.contains(QStringLiteral("ssh -X")), row.args.isEmpty()) << err.toStdString();
    }
    EXPECT_FALSE(config.ini_exists()) << "no window was made";
}

}  // namespace
