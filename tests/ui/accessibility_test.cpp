// Every control of the main window can be told apart by assistive
// technology: it has a name (its caption, a buddy label or its own), and
// controls that share a name have different descriptions.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QTabBar>

#include "U_main/TFglav.h"
#include "ui_fixture.h"

namespace {

bool is_control(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QListWidget*>(w);
}

TEST(Accessibility, EveryVisibleControlHasANameAndSharedNamesAreDescribed) {
    ConfigDir config;
    SilentLine line;
    ToolRun run(config, ports_at(line.path()));
    ASSERT_TRUE(run.show_and_wait(1));

    // Page by page: the controls of the shown page with everything around it.
    for (int page = 0; page < run.glav().PageControl1->count(); ++page) {
        SCOPED_TRACE(page);
        run.glav().PageControl1->setCurrentIndex(page);
        QMap<QString, QStringList> descriptions_by_name;
        int controls = 0;
        for (QWidget* w : run.glav().findChildren<QWidget*>()) {
            if (!w->isVisible() || !is_control(w) || qobject_cast<QTabBar*>(w->parentWidget())) continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr);
            const QString name = a->text(QAccessible::Name).trimmed();
            EXPECT_FALSE(name.isEmpty()) << w->metaObject()->className() << " " << w->objectName().toStdString();
            descriptions_by_name[name] << a->text(QAccessible::Description);
            ++controls;
        }
        EXPECT_GT(controls, 20);
        for (auto it = descriptions_by_name.cbegin(); it != descriptions_by_name.cend(); ++it) {
            if (it.value().size() < 2) continue;
            QStringList unique = it.value();
            unique.removeDuplicates();
            EXPECT_EQ(unique.size(), it.value().size()) << "shared name without telling descriptions: "
                                                         << it.key().toStdString();
        }
    }
}

}  // namespace
