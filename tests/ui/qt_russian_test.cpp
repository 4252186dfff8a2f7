// Qt's own texts and the window's date in Russian, as every other text of
// the program, whatever the system's language.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <memory>

#include "main_window/TFglav.h"
#include "tool_on_fake_line.h"

namespace {

TEST(QtRussian, StandardButtonsContextMenusAndTheDateSpeakRussian) {
    ToolOnFakeLine tool({});
    ASSERT_TRUE(tool.show_and_wait(1));

    QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), "Сохранить");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text(), "Открыть");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), "Отмена");

    const std::unique_ptr<QMenu> menu(tool.glav().Esysnum->createStandardContextMenu());
    QStringList items;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) items << a->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
    EXPECT_TRUE(items.contains(QStringLiteral("Копировать"))) << items.join(", ").toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("Выделить всё"))) << items.join(", ").toStdString();

    // Day, month and year in digits, as a Russian short date.
    static const QRegularExpression date(QStringLiteral("^дата \\d\\d\\.\\d\\d\\.\\d{4}$"));
    EXPECT_TRUE(date.match(tool.glav().Edit_cur_date->text()).hasMatch()) << tool.glav().Edit_cur_date->text().toStdString();
    static const QRegularExpression time(QStringLiteral("^ время \\d\\d:\\d\\d:\\d\\d$"));
    EXPECT_TRUE(time.match(tool.glav().Edit_cur_time->text()).hasMatch()) << tool.glav().Edit_cur_time->text().toStdString();
}

}  // namespace
