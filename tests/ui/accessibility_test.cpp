// Every control of the main window can be told apart by assistive
// technology: it has a name (its caption, a buddy label or its own), and
// controls that share a name have different descriptions. A shown value is
// heard as itself, never hidden behind a caption.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QTabBar>
#include <QTest>
#include <iterator>

#include "main_window/TFglav.h"
#include "overview/TFobzor.h"
#include "settings_holder/TFMsetup.h"
#include "about_box/TFabout.h"
#include "wait_window/TFmsg.h"
#include "port_window/TFcomdcb.h"
#include "program.h"
#include "pages/calibration_page.h"
#include "pages/parameters_page.h"
#include "pages/readings_page.h"
#include "sim_process.h"
#include "tool_on_fake_line.h"
#include "ui_fixture.h"

namespace {

bool is_control(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QListWidget*>(w);
}

TEST(Accessibility, EveryVisibleControlHasANameAndSharedNamesAreDescribed) {
    ToolOnFakeLine run({});
    ASSERT_TRUE(run.show_and_wait(1));

    // Page by page: the controls of the shown page with everything around it.
    for (int page = 0; page < run.glav().PageControl1->count(); ++page) {
        SCOPED_TRACE(page);
        run.window().show_page(page);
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

// Values filled in by the tool from the device: a label's text is its name
// (its caption goes to the description), a box's text is its value; and no
// label of any window has a name of its own over its text.
TEST(Accessibility, ShownValuesAreHeardAndTheirCaptionsDescribeThem) {
    SimProcess sim({"--device", "addr=5,baud=9600"});
    ConfigDir config;
    config.write_ini("[связь]\r\nНОМЕР=5\r\nСКОРОСТЬ=9600\r\n");
    ToolRun run(config, ports_at(sim.link_path()));
    ASSERT_TRUE(run.show_and_wait(1));
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    main_window.show_page(1);  // fills the interface values
    glav.TabSheet3->ST_otvet->setText(QStringLiteral("0%  OK!"));  // as after a calibration write

    const auto shown = [](QWidget* w) {
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
        if (auto* box = qobject_cast<QComboBox*>(w)) return box->currentText();
        return qobject_cast<QLineEdit*>(w)->text();
    };
    const struct {
        QWidget* widget;
        QAccessible::Text heard_as;
        QString description;  // empty: not looked at
    } cases[] = {
        {glav.TabSheet1->ST_v_ind, QAccessible::Name, QStringLiteral("единица индикации")},
        {glav.TabSheet3->ST_otvet, QAccessible::Name, QStringLiteral("ответ на запись")},
        {glav.TabSheet1->E_CI1, QAccessible::Value, {}},
        {glav.TabSheet1->LEizmznach, QAccessible::Value, {}},
        {glav.TabSheet1->LEstep, QAccessible::Value, {}},
        {glav.TabSheet2->Eint_cur_scor, QAccessible::Value, QStringLiteral("прочитано из прибора: скорость")},
        {glav.TabSheet2->CBint_scor, QAccessible::Value, QStringLiteral("новое значение: скорость")},
        {glav.TabSheet2->Enastr_tout_bytes, QAccessible::Value, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(shown(c.widget).trimmed().isEmpty()) << "the tool filled it";
        EXPECT_EQ(a->text(c.heard_as), shown(c.widget));
        if (!c.description.isEmpty()) {
            EXPECT_EQ(a->text(QAccessible::Description), c.description);
        }
    }

    // The status bar panels: "Скорость: 9600" is heard, "скорость" describes it.
    const char* const captions[] = {"порт", "адрес", "скорость", "паритет", "стопбит", "сообщение"};
    for (std::size_t i = 0; i < std::size(captions); ++i) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(glav.StatusBar1[i]);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), glav.StatusBar1[i]->text()) << i;
        EXPECT_EQ(a->text(QAccessible::Description), QString::fromUtf8(captions[i])) << i;
    }
    EXPECT_EQ(main_window.status()[2], " Скорость: 9600");

    // No label of any window has a name of its own over its text: the main
    // window, the program's other windows and the line overview with a round done.
    main_window.trigger("N_obzor");
    ASSERT_NE(glav.obzor(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !glav.obzor()->Lstatus->text().isEmpty(); }, 10000));
    Program& program = *run.program;
    const QWidget* const windows[] = {&glav,           &program.about(), &program.comdcb(),
                                      &program.msetup(), &program.msg(),   glav.obzor()};
    int labels = 0;
    for (const QWidget* window : windows) {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;  // named after its group, as Qt does
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->text(QAccessible::Name), label->text())
                << window->objectName().toStdString() << " " << label->objectName().toStdString();
            ++labels;
        }
    }
    EXPECT_GT(labels, 60);
    glav.obzor()->close();
}

}  // namespace
