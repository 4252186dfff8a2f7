/*
 * Builds the widgets of the parameters page and arranges them; it connects no signal and reads
 * nothing from the device. Small helpers make the controls, and add_row puts each parameter on one
 * grid line: caption, value read from the device, read button, new value, write button. R, N and U
 * go into one grid beside the two conditions, the four interface parameters into a group box, and
 * the pauses of a speed into a grid below. ParametersController works on these controls through
 * the page's members and converts between list positions and device codes, so the order of the
 * items in each list is part of the contract between the two.
 */
#include "pages/parameters_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/digit_filter.h"
#include "widgets/up_down.h"

namespace {

// One row of the page: caption, current value, "читать", new value, write
// button. The row's name tells the accessible descriptions apart.
struct RowWidgets {
    QLineEdit* current = nullptr;
    QPushButton* read = nullptr;
    QPushButton* write = nullptr;
};

// Holds what was read or looked up, never what the user wants to write; the controller fills it
// with setText.
QLineEdit* make_value_box(QWidget* parent, const QString& name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    return box;
}

QPushButton* make_button(QWidget* parent, const QString& name, const QString& caption, const QString& description) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAccessibleDescription(description);
    return b;
}

// The first item is selected as soon as the list is filled, so a fresh choice has index 0, not -1.
// The controller can still set -1 later, for instance when the device reports a speed code it
// doesn't know.
QComboBox* make_choice(QWidget* parent, const QString& name, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    return box;
}

// The filter is attached here so that no number edit goes without it. The text can still be empty
// or out of range, and the controller checks for both before it keeps a number.
QLineEdit* make_number_edit(QWidget* parent, const QString& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    DigitFilter::attach(edit);
    return edit;
}

// Lays one row out on the grid; `value` is the new-value control (with its
// up-down, if any). The caption labels the new-value control; the current
// box carries the same name, told apart by its description.
void add_row(QWidget* parent, QGridLayout* grid, int row, const QString& caption, const QString& what,
             QLineEdit* current, QPushButton* read, QWidget* value, UpDown* arrows, QPushButton* write) {
    // The texts serve assistive technology as well as the eye: caption names both value controls,
    // while what, a bare noun without a colon, is built into the descriptions and the names of the
    // arrows.
    auto* label = new QLabel(caption, parent);
    label->setBuddy(value);
    current->setAccessibleName(caption);
    current->setAccessibleDescription(QStringLiteral("прочитано из прибора: ") + what);
    value->setAccessibleName(caption);
    value->setAccessibleDescription(QStringLiteral("новое значение: ") + what);
    grid->addWidget(label, row, 0);
    grid->addWidget(current, row, 1);
    grid->addWidget(read, row, 2);
    // arrows is null for rows whose new value is a combo box. With arrows, the edit and its
    // up-down share column 3 through a nested layout without spacing, so both kinds of row keep
    // the write button in column 4.
    if (arrows) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(0);
        pair->addWidget(value, 1);
        pair->addWidget(arrows);
        grid->addLayout(pair, row, 3);
        // The arrow buttons have no caption of their own, so the row's noun goes into their names:
        // for the address they read "адрес на единицу больше" and "адрес на единицу меньше".
        arrows->up_button()->setAccessibleName(what + QStringLiteral(" на единицу больше"));
        arrows->down_button()->setAccessibleName(what + QStringLiteral(" на единицу меньше"));
        for (QToolButton* arrow : {arrows->up_button(), arrows->down_button()})
            arrow->setAccessibleDescription(QStringLiteral("новое значение: ") + what);
    } else {
        grid->addWidget(value, row, 3);
    }
    grid->addWidget(write, row, 4);
}

// Both ends are included: numbers(5, 20) gives 16 items. If from is greater than to, the list is
// empty.
QStringList numbers(int from, int to) {
    QStringList items;
    for (int n = from; n <= to; ++n) items << QString::number(n);
    return items;
}

}  // namespace

TParametersPage::TParametersPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabSheet2"));
    const QString read = QStringLiteral("читать");
    const QString change = QStringLiteral("изменить");

    // R, N and U
    Ecur_res = make_value_box(this, QStringLiteral("Ecur_res"));
    // Within a row the controls are created from left to right. Qt's default Tab order follows
    // creation, so these statements also set the keyboard order.
    B_read_res = make_button(this, QStringLiteral("B_read_res"), read, QStringLiteral("прочитать сопротивление ступени"));
    // The controller gets R by adding setting_range::res_min to the index, so the list must start
    // at that value and have no gaps: index 3 here is the item "8".
    CBust_res = make_choice(this, QStringLiteral("CBust_res"), numbers(5, 20));
    SB_izmres = make_button(this, QStringLiteral("SB_izmres"), QStringLiteral("изменить  R"),
                            QStringLiteral("записать сопротивление ступени"));
    Ecur_kolstep = make_value_box(this, QStringLiteral("Ecur_kolstep"));
    B_read_kolstep = make_button(this, QStringLiteral("B_read_kolstep"), read,
                                 QStringLiteral("прочитать число ступеней"));
    Eust_kol_step = make_number_edit(this, QStringLiteral("Eust_kol_step"));
    // The up-down works on the edit passed to it, so the edit has to exist first. The limits 2 and
    // 99 are the same as kStepsMin and kStepsMax in the controller, which ignores positions
    // outside them; change them together.
    UpDown_kolstep = new UpDown(Eust_kol_step, 2, 99, this);
    UpDown_kolstep->setObjectName(QStringLiteral("UpDown_kolstep"));
    SB_izmkolstep = make_button(this, QStringLiteral("SB_izmkolstep"), QStringLiteral("изменить N"),
                                QStringLiteral("записать число ступеней"));
    Ecur_porstep = make_value_box(this, QStringLiteral("Ecur_porstep"));
    B_read_porstep = make_button(this, QStringLiteral("B_read_porstep"), read,
                                 QStringLiteral("прочитать порог ступеней"));
    Eust_por_step = make_number_edit(this, QStringLiteral("Eust_por_step"));
    UpDown_porstep = new UpDown(Eust_por_step, 2, 99, this);
    UpDown_porstep->setObjectName(QStringLiteral("UpDown_porstep"));
    SB_izmporstep = make_button(this, QStringLiteral("SB_izmporstep"), QStringLiteral("изменить U"),
                                QStringLiteral("записать порог ступеней"));

    // The grid has no parent yet. It joins the page at the end of the constructor, when it is
    // added to the top row.
    auto* settings = new QGridLayout;
    add_row(this, settings, 0, QStringLiteral("Сопротивление, Ом:"), QStringLiteral("сопротивление ступени"), Ecur_res,
            B_read_res, CBust_res, nullptr, SB_izmres);
    add_row(this, settings, 1, QStringLiteral("число ступеней:"), QStringLiteral("число ступеней"), Ecur_kolstep,
            B_read_kolstep, Eust_kol_step, UpDown_kolstep, SB_izmkolstep);
    add_row(this, settings, 2, QStringLiteral("порог ступеней:"), QStringLiteral("порог ступеней"), Ecur_porstep,
            B_read_porstep, Eust_por_step, UpDown_porstep, SB_izmporstep);

    auto* conditions = new QVBoxLayout;
    // These labels tell the user how R, N and U depend on each other. With R = 20, for example, N
    // = 45 gives exactly 900 ohm and is the largest N that meets the first condition.
    for (const QString& text : {QStringLiteral(" Должны выполняться 2 условия: "), QStringLiteral(" 1)  N * R <= 900 Ом "),
                                QStringLiteral(" 2)  U < N ")})
        conditions->addWidget(new QLabel(text, this));
    conditions->addStretch(1);

    // Interface parameters
    auto* group = new QGroupBox(QStringLiteral("параметры интерфейса"), this);
    group->setObjectName(QStringLiteral("GB_interface"));
    Eint_cur_scor = make_value_box(group, QStringLiteral("Eint_cur_scor"));
    Bread_scor = make_button(group, QStringLiteral("Bread_scor"), read, QStringLiteral("прочитать скорость"));
    // The speed code is the index plus 1, so "9600" at index 1 is code 2. The controller uses that
    // code to look up the row of the speed table, so the items must stay in the order of the
    // table, starting from code 1.
    CBint_scor = make_choice(group, QStringLiteral("CBint_scor"),
                             {QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
                              QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")});
    SBint_write_scor = make_button(group, QStringLiteral("SBint_write_scor"), change, QStringLiteral("записать скорость"));
    Eint_cur_parity = make_value_box(group, QStringLiteral("Eint_cur_parity"));
    Bread_parity = make_button(group, QStringLiteral("Bread_parity"), read, QStringLiteral("прочитать паритет"));
    // Here the index is itself the parity value: 0 none, 1 even, 2 odd. No offset is added, unlike
    // the speed and stop bit lists.
    CBint_parity = make_choice(group, QStringLiteral("CBint_parity"),
                               {QStringLiteral("нет"), QStringLiteral("чет"), QStringLiteral("нечет")});
    SBint_write_parity = make_button(group, QStringLiteral("SBint_write_parity"), change,
                                     QStringLiteral("записать паритет"));
    Eint_cur_stopbit = make_value_box(group, QStringLiteral("Eint_cur_stopbit"));
    Bread_stopbit = make_button(group, QStringLiteral("Bread_stopbit"), read, QStringLiteral("прочитать стопбиты"));
    // The controller selects index int_stopbit - 1, so index 0 stands for one stop bit and index 1
    // for two.
    CBint_stopbit = make_choice(group, QStringLiteral("CBint_stopbit"), {QStringLiteral("1"), QStringLiteral("2")});
    SBint_write_stopbit = make_button(group, QStringLiteral("SBint_write_stopbit"), change,
                                      QStringLiteral("записать стопбиты"));
    Eint_cur_sysnum = make_value_box(group, QStringLiteral("Eint_cur_sysnum"));
    Bread_sysnum = make_button(group, QStringLiteral("Bread_sysnum"), read, QStringLiteral("прочитать адрес"));
    Eint_sysnum = make_number_edit(group, QStringLiteral("Eint_sysnum"));
    // 1 to 247 is the range of addresses for a single Modbus device. The controller checks the
    // same limits again before it sends a typed address.
    UpDown_int_adr = new UpDown(Eint_sysnum, 1, 247, group);
    UpDown_int_adr->setObjectName(QStringLiteral("UpDown_int_adr"));
    SBint_write_sysnum = make_button(group, QStringLiteral("SBint_write_sysnum"), change,
                                     QStringLiteral("записать новый адрес прибора"));

    // Created on the group, not on the page, so the grid becomes the layout of the box; its
    // controls have the group as parent for the same reason.
    auto* interface_rows = new QGridLayout(group);
    add_row(group, interface_rows, 0, QStringLiteral("Скорость:"), QStringLiteral("скорость"), Eint_cur_scor,
            Bread_scor, CBint_scor, nullptr, SBint_write_scor);
    add_row(group, interface_rows, 1, QStringLiteral("Паритет:"), QStringLiteral("паритет"), Eint_cur_parity,
            Bread_parity, CBint_parity, nullptr, SBint_write_parity);
    add_row(group, interface_rows, 2, QStringLiteral("Стопбит:"), QStringLiteral("стопбиты"), Eint_cur_stopbit,
            Bread_stopbit, CBint_stopbit, nullptr, SBint_write_stopbit);
    add_row(group, interface_rows, 3, QStringLiteral("Адрес:"), QStringLiteral("адрес"), Eint_cur_sysnum,
            Bread_sysnum, Eint_sysnum, UpDown_int_adr, SBint_write_sysnum);

    // Only R and the address can be written from this page.
    for (QPushButton* fixed : {SB_izmkolstep, SB_izmporstep, SBint_write_scor, SBint_write_parity, SBint_write_stopbit})
        fixed->setEnabled(false);

    // Pauses of a speed
    auto* pauses = new QGridLayout;
    // Each entry holds the address of a page member, which lets the loop below create the box and
    // store it in that member. The captions need fromUtf8 because of the Cyrillic; the object
    // names are ASCII.
    const struct {
        QLineEdit** box;
        const char* name;
        const char* caption;
    } kPauses[] = {
        {&Enastr_tout_bytes, "Enastr_tout_bytes", "допустимая пауза между байтами в пакете, мс "},
        {&Enastr_tout_before, "Enastr_tout_before", "пауза перед пакетом, мс"},
        {&Enastr_tout_after, "Enastr_tout_after", "пауза после пакета, мс"},
    };
    int row = 0;
    for (const auto& p : kPauses) {
        QLineEdit* box = make_value_box(this, QString::fromLatin1(p.name));
        // Shown until the controller's show_pauses puts in the values for a speed, or clears the
        // boxes for an unknown code.
        box->setText(QStringLiteral("0"));
        auto* label = new QLabel(QString::fromUtf8(p.caption), this);
        label->setBuddy(box);
        // The first caption ends in a space, which is cut off for the accessible name.
        box->setAccessibleName(label->text().trimmed());
        pauses->addWidget(label, row, 0);
        pauses->addWidget(box, row, 1);
        *p.box = box;
        ++row;
    }

    // The settings take the spare width of this row, while the conditions beside them keep the
    // width of their text.
    auto* top = new QHBoxLayout;
    top->addLayout(settings, 1);
    top->addLayout(conditions);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(group);
    layout->addLayout(pauses);
    // Takes the spare height, so the three blocks stay at the top of a tall window.
    layout->addStretch(1);
}
