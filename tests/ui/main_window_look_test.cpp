// How the main window looks as it is used: its size while values arrive,
// the toolbar's icons, and where the overview's and the trend's entries sit.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include "main_window/TFglav.h"
#include "program.h"
#include "tool_on_fake_line.h"
#include "trend/trend_hook.h"

namespace {

// The window as first shown, before any value came, keeps its size once the
// device's widest values have arrived on every page and in the status bar.
TEST(MainWindowLook, KeepsItsSizeAsValuesArrive) {
    ToolOnFakeLine tool({"addr=247,baud=115200,parity=2,stop=2,name=ТОРЕМШ,version=V99.99 ШШШ,izm_imp=4294967295,"
                         "izmproc=-99999.999,izmznach=-99999.999,res=20,kol_step=99,por_step=98,step=0,tew=1999.0,"
                         "coils=0x25,display=ШШШШШШШШ"},
                        {}, "[связь]\r\nНОМЕР=247\r\nСКОРОСТЬ=115200\r\nПАРИТЕТ=2\r\nСТОПБИТ=2\r\n");
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    tool.program().show();
    // The layouts settle before the first activation's requests go out.
    for (int i = 0; i < 10; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QSize first = glav.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return glav.activation_count() >= 1; }, 10000));
    for (int page : {1, 2, 0}) {
        main_window.show_page(page);
        QApplication::processEvents();
    }
    ASSERT_FALSE(glav.Ed_version->text().isEmpty()) << "the device's values came";
    EXPECT_EQ(glav.size(), first);
}

// "обзор" and "тренд" each have an icon of their own, unlike any other
// button of the toolbar.
TEST(MainWindowLook, OverviewAndTrendHaveIconsOfTheirOwn) {
    ToolOnFakeLine tool({});
    TFglav& glav = tool.glav();
    QAction* const overview = &tool.window().action("ToolButton_obzor");
    QAction* const trend = tool.program().trend().action();
    const auto picture = [](const QAction* a) { return a->icon().pixmap(16).toImage(); };
    ASSERT_FALSE(picture(overview).isNull());
    ASSERT_FALSE(picture(trend).isNull());
    EXPECT_NE(picture(overview), picture(trend));
    for (QAction* other : glav.ToolBar1->actions()) {
        if (other == overview || other == trend || other->icon().isNull()) continue;
        EXPECT_NE(picture(other), picture(overview)) << other->text().toStdString();
        EXPECT_NE(picture(other), picture(trend)) << other->text().toStdString();
    }
}

// The windows hung on the main window put their entries in the toolbar and
// the menus where they always were: the overview before help in a group of
// its own and before "выход" in "файл"; the trend beside help and at the end
// of "НАСТРОЙКИ". Separators show as "|".
TEST(MainWindowLook, TheOverviewAndTheTrendEntriesSitInTheirPlaces) {
    ToolOnFakeLine tool({});
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    const auto names = [](const QList<QAction*>& actions) {
        QStringList list;
        for (const QAction* a : actions) list << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
        return list;
    };
    EXPECT_EQ(names(glav.findChild<QToolBar*>(QStringLiteral("ToolBar1"))->actions()),
              (QStringList{"ToolButton1", "ToolButton2", "|", "ToolButton10", "ToolButton9", "ToolButton11", "|",
                           "ToolButton_obzor", "|", "N_trend", "ToolButton13", "|", "ToolButton14"}));
    const auto menu_of = [&](const char* entry) { return qobject_cast<QMenu*>(main_window.action(entry).parent()); };
    ASSERT_NE(menu_of("N_close1"), nullptr);
    EXPECT_EQ(names(menu_of("N_close1")->actions()), (QStringList{"N_poisk_pribor", "N_poisk_num", "N_poisk_scor",
                                                                  "N_yes_otvet", "N_obzor", "N_svyaz", "N_close1"}));
    ASSERT_NE(menu_of("N_calibr"), nullptr);
    EXPECT_EQ(names(menu_of("N_calibr")->actions()), (QStringList{"N_pokazania", "N_params", "N_calibr", "N_trend"}));
}

}  // namespace
