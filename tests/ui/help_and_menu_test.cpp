// Help, the menu's hidden entries and page navigation.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "main_window/TFglav.h"
#include "widgets/radio_group.h"
#include "pages/readings_page.h"
#include "tool_on_fake_line.h"
#include "ui_fixture.h"

namespace {

// Members are built in the order they are declared: tool comes first because config and glav refer
// into it, and main_window and help_path are made from those. The window exists from construction
// on, but SetUp shows it.
class HelpAndMenu : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tool.show_and_wait(1)); }
    // The content is no real manual and need not be: these tests use the recorder tool.help in
    // place of a viewer, so the file just has to exist. It is flushed and closed when f goes out
    // of scope.
    void create_help_file() {
        QFile f(help_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("help");
    }

    ToolOnFakeLine tool{{}};
    ConfigDir& config = tool.config;
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window{glav};
    const QString help_path = QDir(config.dir()).filePath("torem.hlp");  // the program's directory here
};

TEST_F(HelpAndMenu, MissingHelpFileIsToldInsteadOfNothingHappening) {
    main_window.trigger("N_spravka");
    // Fatal, since the next line reads element 0.
    ASSERT_EQ(tool.boxes.shown.size(), 1u);
    EXPECT_NE(tool.boxes.shown[0].find(help_path.toStdString()), std::string::npos) << tool.boxes.shown[0];
    EXPECT_TRUE(tool.help.opened.empty());
    EXPECT_EQ(glav.help_file(), help_path) << "the menu sets the name beside the executable";
}

TEST_F(HelpAndMenu, MenuAndToolbarOpenTheContentsAndF1TheFocusedControlsContext) {
    create_help_file();
    main_window.trigger("N_spravka");
    main_window.trigger("ToolButton13");

    // The context comes from the focused control, so focus is set before each F1 and the key is
    // sent to that same control.
    glav.TabSheet1->RGtyp_opros->item(1)->setFocus();
    QTest::keyClick(glav.TabSheet1->RGtyp_opros->item(1), Qt::Key_F1);
    glav.TabSheet1->E_CI2->setFocus();
    QTest::keyClick(glav.TabSheet1->E_CI2, Qt::Key_F1);
    glav.CBport->setFocus();
    QTest::keyClick(glav.CBport, Qt::Key_F1);

    using Opened = std::vector<std::pair<QString, int>>;
    // In order: menu and toolbar button open the contents as context 0, then F1 gives 5 for the
    // RGtyp_opros button, 8 for E_CI2 and 1 for CBport. Comparing the whole list also catches an
    // extra or repeated opening.
    EXPECT_EQ(tool.help.opened,
              (Opened{{help_path, 0}, {help_path, 0}, {help_path, 5}, {help_path, 8}, {help_path, 1}}));
    EXPECT_TRUE(tool.boxes.shown.empty());
}

TEST_F(HelpAndMenu, AViewerThatCannotStartIsTold) {
    create_help_file();
    // The file exists, so the one message expected here comes from the viewer's refusal and not
    // from a missing file.
    tool.help.result = false;
    main_window.trigger("N_spravka");
    EXPECT_EQ(tool.boxes.shown.size(), 1u);
}

TEST_F(HelpAndMenu, HiddenEntriesAppearNowhere) {
    for (QAction* hidden : {glav.N_prsv, glav.N_obCOM, glav.N_klava, glav.ToolButton2}) {
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
        EXPECT_FALSE(glav.ToolBar1->actions().contains(hidden) && hidden->isVisible());
    }
    QMenu* menu = nullptr;
    for (QAction* top : glav.menuBar()->actions())
        if (top->text() == "помощь") menu = top->menu();
    ASSERT_NE(menu, nullptr);
    QStringList visible;
    // The separator at the end of the expected list is there because isVisible is the action's own
    // property: it stays true even when the entries after the separator are hidden.
    for (QAction* a : menu->actions())
        if (a->isVisible()) visible << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(visible, (QStringList{"справка", "о программе", "-"}));
    QStringList top_level;
    for (QAction* top : glav.menuBar()->actions()) top_level << top->text();
    EXPECT_EQ(top_level, (QStringList{"файл", "НАСТРОЙКИ", "помощь", "ВЫХОД"}));
}

TEST_F(HelpAndMenu, ToolbarAndMenuShowThePages) {
    // The page differs from one row to the next (1, 2, 0, 1, 2, 0), so an action that does nothing
    // leaves the previous page showing and fails its row.
    const std::vector<std::pair<QAction*, int>> rows = {
        {glav.ToolButton9, 1}, {glav.ToolButton11, 2}, {glav.ToolButton10, 0},
        {glav.N_params, 1},    {glav.N_calibr, 2},     {glav.N_pokazania, 0},
    };
    for (const auto& [action, page] : rows) {
        action->trigger();
        EXPECT_EQ(main_window.page(), page) << action->objectName().toStdString();
    }
    EXPECT_EQ(glav.PageControl1->tabText(0), "показания");
    EXPECT_EQ(glav.PageControl1->tabText(1), "параметры");
    EXPECT_EQ(glav.PageControl1->tabText(2), "калибровка");
}

TEST_F(HelpAndMenu, ExitEntriesCloseTheWindowAndSaveTheLinkPart) {
    // An address set just before the exit, so that finding 33 in the file proves the closing wrote
    // the present value. The search includes the line end, which keeps 33 from matching the start
    // of a longer number.
    main_window.set_address(33);
    main_window.trigger("N_close1");
    EXPECT_FALSE(glav.isVisible());
    EXPECT_NE(config.read_ini().find("НОМЕР=33\r\n"), std::string::npos);
}

}  // namespace
