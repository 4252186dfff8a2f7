// The user's names for the devices in the windows: read from the settings
// file at start (a line that is no name told once in the information list),
// edited in place in the line overview's name cell and saved at once, shown
// in the main window's caption.
#include <QAccessible>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

#include "main_window/TFglav.h"
#include "overview/TFobzor.h"
#include "overview/overview_model.h"
#include "widgets/up_down.h"
#include "tool_on_fake_line.h"

namespace {

const QString kCaption = QStringLiteral("ТЕСТОВАЯ - проверка интерфейса  RS485 для щитовых приборов");

const std::string kIni =
    "[связь]\r\nНОМЕР=3\r\nСКОРОСТЬ=9600\r\n"
    "[приборы]\r\n"
    "3=насос 3, щит 2\r\n"
    "сломанная строка\r\n";

QStringList info_lines(TFglav& glav) { return MainWindowDriver(glav).info_lines(); }

int row_of(TFobzor& overview, int address) {
    const auto& rows = overview.poller().rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].address == address) return static_cast<int>(i);
    throw std::runtime_error("no row for the address");
}

void double_click(QTableView* view, int row, int column) {
    const QPoint at = view->visualRect(view->model()->index(row, column)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// The name editor open now; one closed before may wait for its deletion.
QLineEdit* open_editor(QTableView* view) {
    for (QLineEdit* editor : view->findChildren<QLineEdit*>(QStringLiteral("Elabel")))
        if (editor->isVisible()) return editor;
    return nullptr;
}

// The editor open over the cell, its text replaced by `text`; Enter not yet pressed.
QLineEdit* type_into_editor(QTableView* view, const QString& text) {
    QLineEdit* editor = open_editor(view);
    if (!editor) throw std::runtime_error("no editor open");
    // QTest types Latin keys only: the Cyrillic text goes in as an input method would put it.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    editor->insert(text);
    return editor;
}

// The delegate commits the text and closes the editor on the next turn of
// the event loop.
void press_enter(QLineEdit* editor) {
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
}

struct LabelledLine : ::testing::Test {
    ToolOnFakeLine tool{{"addr=3,baud=9600,name=ПР3", "addr=7,baud=9600,name=ПР7"}, {}, kIni};

    TFobzor& open_overview() {
        tool.window().speed_memory()[7] = 2;
        tool.window().trigger("N_obzor");
        TFobzor* overview = tool.glav().obzor();
        if (!overview) throw std::runtime_error("no overview");
        // Still, so that the test's clicks meet no turn of the poller.
        if (!QTest::qWaitFor([&] { return overview->poller().rounds_done() >= 1; }, 10000))
            throw std::runtime_error("no round");
        overview->poller().stop();
        return *overview;
    }
};

TEST_F(LabelledLine, TheFilesNamesReachTheCaptionAndABrokenLineTheInformationList) {
    ASSERT_TRUE(tool.show_and_wait(1));
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    EXPECT_EQ(glav.windowTitle(), QStringLiteral("насос 3, щит 2 — ") + kCaption);
    EXPECT_EQ(info_lines(glav).filter(QStringLiteral("[приборы]")),
              QStringList{QStringLiteral(
                  "файл настроек, раздел [приборы]: строка «сломанная строка» пропущена: нет знака «=»")});

    // Another address in the left column: the caption follows it.
    glav.UpDown_adr->step(+4);
    EXPECT_EQ(main_window.link().sysnum, 7);
    EXPECT_EQ(glav.windowTitle(), kCaption);
    glav.UpDown_adr->step(-4);
    EXPECT_EQ(glav.windowTitle(), QStringLiteral("насос 3, щит 2 — ") + kCaption);
}

TEST_F(LabelledLine, DoubleClickOnTheNameCellEditsItInPlaceAndSavesItAtOnce) {
    ASSERT_TRUE(tool.show_and_wait(1));
    TFobzor& overview = open_overview();
    QPointer<TFobzor> watched(&overview);
    QTableView* view = overview.TVdevices;
    const QAbstractItemModel* model = view->model();
    const int row3 = row_of(overview, 3), row7 = row_of(overview, 7);
    EXPECT_EQ(model->headerData(OverviewModel::label, Qt::Horizontal).toString(), "название");
    EXPECT_EQ(model->index(row3, OverviewModel::label).data().toString(), "насос 3, щит 2");
    EXPECT_EQ(model->index(row7, OverviewModel::label).data().toString(), "");

    double_click(view, row7, OverviewModel::label);
    QLineEdit* editor = open_editor(view);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->accessibleName(), "название прибора с адресом 7");
    ASSERT_FALSE(watched.isNull()) << "a double click on the name cell chose the row";
    type_into_editor(view, QStringLiteral("Ёмкость «А», щит 1"));
    // A turn of the poller changes the row meanwhile: the typing stays.
    overview.findChild<OverviewModel*>()->row_changed(row7);
    EXPECT_EQ(editor->text(), "Ёмкость «А», щит 1");
    press_enter(editor);
    ASSERT_FALSE(watched.isNull()) << "Enter in the editor chose the row";

    EXPECT_EQ(model->index(row7, OverviewModel::label).data().toString(), "Ёмкость «А», щит 1");
    EXPECT_EQ(tool.config.read_ini(),
              "[связь]\r\nНОМЕР=3\r\nСКОРОСТЬ=9600\r\n"
              "[приборы]\r\n"
              "3=насос 3, щит 2\r\n"
              "сломанная строка\r\n"
              "7=Ёмкость «А», щит 1\r\n");

    // F2 on the current cell opens the same editor; an empty name takes the
    // device's name away, and the line it could not read stays.
    view->setCurrentIndex(model->index(row3, OverviewModel::label));
    QTest::keyClick(view, Qt::Key_F2);
    press_enter(type_into_editor(view, {}));
    EXPECT_EQ(model->index(row3, OverviewModel::label).data().toString(), "");
    EXPECT_EQ(tool.config.read_ini(),
              "[связь]\r\nНОМЕР=3\r\nСКОРОСТЬ=9600\r\n"
              "[приборы]\r\n"
              "сломанная строка\r\n"
              "7=Ёмкость «А», щит 1\r\n");
    EXPECT_EQ(tool.glav().windowTitle(), kCaption);

    // A double click on any other cell of the row still makes it current.
    double_click(view, row7, OverviewModel::speed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 10000));
    EXPECT_EQ(tool.window().link().sysnum, 7);
    EXPECT_EQ(tool.glav().windowTitle(), QStringLiteral("Ёмкость «А», щит 1 — ") + kCaption);
}

TEST_F(LabelledLine, TheNameColumnAndItsEditorAreNamedForAssistiveTechnology) {
    ASSERT_TRUE(tool.show_and_wait(1));
    TFobzor& overview = open_overview();
    QTableView* view = overview.TVdevices;
    const QModelIndex cell = view->model()->index(row_of(overview, 3), OverviewModel::label);
    EXPECT_EQ(cell.data(Qt::AccessibleTextRole).toString(), "насос 3, щит 2");
    EXPECT_FALSE(cell.data(Qt::AccessibleDescriptionRole).toString().isEmpty());
    EXPECT_EQ(view->model()->headerData(OverviewModel::label, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
              "название");

    // The table as a screen reader meets it: the header cell and the name.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(table, nullptr);
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    QAccessibleInterface* name = cells->cellAt(row_of(overview, 3), OverviewModel::label);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(QAccessible::Name), "насос 3, щит 2");

    view->setCurrentIndex(cell);
    QTest::keyClick(view, Qt::Key_F2);
    QLineEdit* editor = open_editor(view);
    ASSERT_NE(editor, nullptr);
    QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(editor);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(QAccessible::Name), "название прибора с адресом 3");
    EXPECT_TRUE(edit->state().editable);
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(cell.data().toString(), "насос 3, щит 2");
}

}  // namespace
