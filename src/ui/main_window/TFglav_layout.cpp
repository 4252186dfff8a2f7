// The controls of the main window and where they sit.
#include <QAction>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "main_window/TFglav.h"
#include "pages/calibration_page.h"
#include "widgets/digit_filter.h"
#include "shared/help_contexts.h"
#include "formats/link_texts.h"
#include "pages/parameters_page.h"
#include "pages/readings_page.h"
#include "widgets/up_down.h"

namespace {

// The texts go into the combo boxes in this order, so an item's position is its combo box index:
// "19200" in kSpeeds is index 2. An entry put in the middle shifts the index of all that follow
// it.
const QStringList kPorts = {QStringLiteral("COM1"), QStringLiteral("COM2")};
const QStringList kSpeeds = {QStringLiteral("4800"),  QStringLiteral("9600"),  QStringLiteral("19200"),
                             QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")};
const QStringList kPeriods = {QStringLiteral("1"),  QStringLiteral("2"),  QStringLiteral("5"),   QStringLiteral("10"),
                              QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("120"), QStringLiteral("300")};
const QStringList kStopbits = {QStringLiteral("1"), QStringLiteral("2")};

QLabel* make_label(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The label must exist already and have its final text, because the accessible name is copied from
// it here and does not follow a later change. The first item becomes current as soon as the items
// are added, so a non-empty list never starts without a choice.
QComboBox* make_list(QWidget* parent, const char* name, const QStringList& items, QLabel* label) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    label->setBuddy(box);
    box->setAccessibleName(label->text());
    return box;
}

// A box made here has no label beside it, so the hint serves twice, as tool tip and as accessible
// name. Read-only stops typing, but the text can still be selected and copied.
QLineEdit* make_box(QWidget* parent, const char* name, const QString& hint) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setToolTip(hint);
    edit->setAccessibleName(hint);
    return edit;
}

}  // namespace

// Creates the controls first and places them afterwards. Qt takes the Tab order from the order of
// creation, so the two orders are kept alike; a control added to the column should be created at
// the matching point too.
void TFglav::build_left_column(QWidget* parent, QVBoxLayout* column) {
    L_comp = make_label(parent, "L_comp", QStringLiteral("Компьтер:"));
    Lport = make_label(parent, "Lport", QStringLiteral("ПОРТ:"));
    CBport = make_list(parent, "CBport", kPorts, Lport);
    Lscor = make_label(parent, "Lscor", QStringLiteral("Скорость"));
    CBscor = make_list(parent, "CBscor", kSpeeds, Lscor);
    Lparity = make_label(parent, "Lparity", QStringLiteral("Паритет"));
    CBparity = make_list(parent, "CBparity", parity_names(), Lparity);
    Lstopbit = make_label(parent, "Lstopbit", QStringLiteral("Стопбит"));
    CBstopbit = make_list(parent, "CBstopbit", kStopbits, Lstopbit);

    Binitport = new QPushButton(QStringLiteral("инициализация СОМпорта"), parent);
    Binitport->setObjectName(QStringLiteral("Binitport"));
    LB_initport = new QListWidget(parent);
    LB_initport->setObjectName(QStringLiteral("LB_initport"));
    LB_initport->setAccessibleName(QStringLiteral("параметры последней инициализации порта"));
    // Room for nine lines of text whatever the font: with a line height of 16 pixels this gives 9
    // * 16 + 12 = 156.
    LB_initport->setMinimumHeight(9 * LB_initport->fontMetrics().height() + 12);

    L_pribor = make_label(parent, "L_pribor", QStringLiteral("Прибор:"));
    Lsysnum = make_label(parent, "Lsysnum", QStringLiteral("Адрес(Номер)"));
    Esysnum = new QLineEdit(parent);
    Esysnum->setObjectName(QStringLiteral("Esysnum"));
    Esysnum->setAccessibleName(Lsysnum->text());
    Lsysnum->setBuddy(Esysnum);
    DigitFilter::attach(Esysnum);
    // The upper number, 247, is also the widest address that the status bar panels are measured
    // for, so the two belong together.
    UpDown_adr = new UpDown(Esysnum, 1, 247, parent);
    UpDown_adr->setObjectName(QStringLiteral("UpDown_adr"));
    UpDown_adr->up_button()->setAccessibleName(QStringLiteral("адрес на единицу больше"));
    UpDown_adr->down_button()->setAccessibleName(QStringLiteral("адрес на единицу меньше"));
    Ecur_sysnum = new QLineEdit(parent);
    Ecur_sysnum->setObjectName(QStringLiteral("Ecur_sysnum"));
    // Hidden explicitly, so showing the window does not show it. It still has a place in the
    // column below the address, which takes no room while it is hidden.
    Ecur_sysnum->setVisible(false);

    Label1 = make_label(parent, "Label1", QStringLiteral("Период опроса, с"));
    CBtime_opros = make_list(parent, "CBtime_opros", kPeriods, Label1);

    // The font is copied, changed and set again, so the headings keep the family and size they had
    // and only gain the weight.
    for (QLabel* heading : {L_comp, L_pribor}) {
        QFont font = heading->font();
        font.setBold(true);
        heading->setFont(font);
    }

    // Created without a parent; addLayout below hands it to the column. The stretch of 1 gives
    // spare width to the edit box, while the up and down buttons keep their own.
    auto* address = new QHBoxLayout;
    address->addWidget(Esysnum, 1);
    address->addWidget(UpDown_adr);

    column->addWidget(L_comp);
    // The element type is spelled out because the list mixes labels, combo boxes, a button and a
    // list, from which no common pointer type can be deduced. The order here is the order from top
    // to bottom.
    for (QWidget* w : std::initializer_list<QWidget*>{Lport, CBport, Lscor, CBscor, Lparity, CBparity, Lstopbit,
                                                      CBstopbit, Binitport, LB_initport, L_pribor, Lsysnum})
        column->addWidget(w);
    column->addLayout(address);
    column->addWidget(Ecur_sysnum);
    column->addWidget(Label1);
    column->addWidget(CBtime_opros);
    // The only stretch in the column takes the spare height, so in a taller window the controls
    // stay together at the top.
    column->addStretch(1);
}

void TFglav::build_top_row(QHBoxLayout* row) {
    Ed_name = make_box(this, "Ed_name", QStringLiteral("наименование прибора"));
    Ed_version = make_box(this, "Ed_version", QStringLiteral("версия ПО иприбора"));
    for (QLineEdit* box : {Ed_name, Ed_version}) {
        QFont font = box->font();
        font.setBold(true);
        box->setFont(font);
        // The QLineEdit selector keeps the colours to the box itself; without it the style would
        // pass on to the box's tool tip as well.
        box->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: green; }"));
        box->installEventFilter(this);  // a click reads the value again
    }
    Edit_cur_date = make_box(this, "Edit_cur_date", QStringLiteral("текущая дата"));
    Edit_cur_time = make_box(this, "Edit_cur_time", QStringLiteral("текущее время"));
    row->addWidget(Edit_cur_date);
    row->addWidget(Edit_cur_time);
    // The stretch pushes date and time to the left edge and the device's name and version to the
    // right.
    row->addStretch(1);
    row->addWidget(Ed_name);
    row->addWidget(Ed_version);
}

void TFglav::build_toolbar_and_menu() {
    // Makes an action owned by the window, not by a menu. Without a hint the tool tip stays the
    // caption, which is Qt's default, and the status bar shows nothing for it.
    const auto action = [this](const char* name, const QString& caption, const QString& hint = {}) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty()) {
            a->setToolTip(hint);
            a->setStatusTip(hint);
        }
        return a;
    };

    // Checkable, so one button stands for both states, as its hint says. The separate stop action
    // is put on the toolbar too, but hidden, and takes no room there.
    ToolButton1 = action("ToolButton1", QStringLiteral("пуск"), QStringLiteral("запуск\\останов периодического опроса"));
    ToolButton1->setCheckable(true);
    ToolButton1->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    ToolButton2 = action("ToolButton2", QStringLiteral("стоп"));
    ToolButton2->setVisible(false);
    ToolButton9 = action("ToolButton9", QStringLiteral("параметры"), QStringLiteral("параметры прибора"));
    ToolButton10 = action("ToolButton10", QStringLiteral("показания"), QStringLiteral("показания прибора"));
    ToolButton11 = action("ToolButton11", QStringLiteral("калибровка"), QStringLiteral("калибровка прибора"));
    ToolButton13 = action("ToolButton13", QStringLiteral("справка"), QStringLiteral("встроенная справка"));
    ToolButton14 = action("ToolButton14", QStringLiteral("ВЫХОД"), QStringLiteral("завершение программы"));

    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    // An action without an icon shows its text alone in this style, so icons may be missing or be
    // set later.
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->addAction(ToolButton1);
    ToolBar1->addAction(ToolButton2);
    ToolBar1->addSeparator();
    // ToolButton10 comes before ToolButton9 on purpose of order, not by number: the toolbar then
    // matches the menu, readings first, parameters second, calibration third.
    ToolBar1->addAction(ToolButton10);
    ToolBar1->addAction(ToolButton9);
    ToolBar1->addAction(ToolButton11);
    ToolBar1->addSeparator();
    // The anchor for buttons added later: add_line_overview inserts its own before this action, so
    // they land between the separator above and the help button.
    ToolBar1->addAction(ToolButton13);
    ToolBar1->addSeparator();
    ToolBar1->addAction(ToolButton14);

    QMenuBar* menu = menuBar();
    menu->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* file = menu->addMenu(QStringLiteral("файл"));
    N_poisk_pribor = file->addAction(QStringLiteral("поиск прибора"));
    N_poisk_num = file->addAction(QStringLiteral("поиск номера"));
    N_poisk_scor = file->addAction(QStringLiteral("поиск скорости"));
    N_yes_otvet = file->addAction(QStringLiteral("?есть ответ"));
    // QMenu::addAction makes the menu the action's parent. The code that adds entries later finds
    // this menu through N_close1->parent() and inserts before N_close1; with the window as parent
    // the cast would give null and those entries would be left out. N_calibr serves the same way
    // for its menu.
    N_close1 = file->addAction(QStringLiteral("выход"));
    QMenu* pages = menu->addMenu(QStringLiteral("НАСТРОЙКИ"));
    N_pokazania = pages->addAction(QStringLiteral("показания"));
    N_params = pages->addAction(QStringLiteral("параметры"));
    N_calibr = pages->addAction(QStringLiteral("калибровка"));
    QMenu* help = menu->addMenu(QStringLiteral("помощь"));
    N_spravka = help->addAction(QStringLiteral("справка"));
    N_about = help->addAction(QStringLiteral("о программе"));
    help->addSeparator();
    N_prsv = help->addAction(QStringLiteral("отладочные"));
    N_obCOM = help->addAction(QStringLiteral("об СОМпорте"));
    N_klava = help->addAction(QStringLiteral("клава"));
    // Hidden entries stay in the menu and can be shown with setVisible(true). While all three are
    // hidden, the separator above them is the last thing in the menu and QMenu collapses it.
    for (QAction* hidden : {N_prsv, N_obCOM, N_klava}) hidden->setVisible(false);
    // An action placed straight in the menu bar, so a click triggers it without opening a menu.
    N_close = menu->addAction(QStringLiteral("ВЫХОД"));

    // The menu entries were created by text alone and get their object names here. The array size
    // must equal the number of rows: with a row too few, the last element would hold a null action
    // and the loop would dereference it.
    const std::array<std::pair<QAction*, const char*>, 14> names = {{
        {N_poisk_pribor, "N_poisk_pribor"},
        {N_poisk_num, "N_poisk_num"},
        {N_poisk_scor, "N_poisk_scor"},
        {N_yes_otvet, "N_yes_otvet"},
        {N_close1, "N_close1"},
        {N_pokazania, "N_pokazania"},
        {N_params, "N_params"},
        {N_calibr, "N_calibr"},
        {N_spravka, "N_spravka"},
        {N_about, "N_about"},
        {N_prsv, "N_prsv"},
        {N_obCOM, "N_obCOM"},
        {N_klava, "N_klava"},
        {N_close, "N_close"},
    }};
    for (const auto& [a, name] : names) a->setObjectName(QString::fromLatin1(name));
}
