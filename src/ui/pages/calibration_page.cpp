/*
 * Builds the widgets of the calibration page and lays them out from top to bottom; it connects no
 * signal and sends nothing to the device. The constructor makes the title and the row for the
 * enable flag, then calls build_half twice, which fills halves[0] and halves[1] from the matching
 * entries of kHalfTexts. It then copies the pointers out of both halves into the page's separately
 * named members, so a control can be reached by half or by name. The measured values, the display
 * positions and the reply label come last. Qt's parent-child ownership deletes the widgets, so the
 * members are plain pointers.
 */
#include "pages/calibration_page.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Read-only stops typing but not setText, which is how values get in. A width of 0 sets no limit;
// a positive one is a maximum, not a fixed size, so the layout may still make the box narrower.
QLineEdit* make_box(QWidget* parent, const QString& name, const QString& accessible_name, int width = 0) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setAccessibleName(accessible_name);
    if (width > 0) box->setMaximumWidth(width);
    return box;
}

// The style sheet aligns captions to the left, so the numbered steps start at the same edge when
// the buttons stand under each other.
QPushButton* make_button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 2px 6px;"));
    return b;
}

QLabel* make_label(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// The texts that differ between the two halves.
struct HalfTexts {
    const char* suffix;       // "0" or "100": part of every control's name
    const char* read_old;
    const char* set_reference;
    const char* measure;
    const char* save;
    const char* hint;
    const char* what;         // for the accessible names: "0%" or "100%"
};

// Indexed like TCalibrationPage::halves, so the order of the entries matters. The instructions
// contain Cyrillic and have to be decoded with fromUtf8; suffix and what are plain ASCII, for
// which fromLatin1 is enough.
constexpr HalfTexts kHalfTexts[2] = {
    {"0", "1. запросить текущее значение калибровки 0% ",
     "2. !!! ВНИМАНИЕ ! В режите РАБОТА выставить сопротивление ..... 0  Ом",
     "3. измерить новое значение калибровки 0% ", "4.записать в Eprom",
     "При неоходимости повторить п.1-4. (калибровка 0%)", "0%"},
    {"100", "5. запросить текущее значение калибровки 100% ",
     "6. !!! ВНИМАНИЕ ! В режите РАБОТА выставить сопротивление ..... 1000  Ом",
     "7. измерить новое значение калибровки 100% ", "8. записать в Eprom",
     "При неоходимости повторить п.5-8. (калибровка 100%)", "100%"},
};

// Builds one half's controls and lays them out; returns the hint label.
QLabel* build_half(QWidget* parent, QVBoxLayout* column, const HalfTexts& t, CalibrationHalf& h) {
    // The suffix completes object names through %1: with "100", "Ecal%1_2b_h" becomes
    // "Ecal100_2b_h", the same name as the page member that receives this pointer. A rename has to
    // be made in both places.
    const QString n = QString::fromLatin1(t.suffix);
    const QString what = QString::fromLatin1(t.what);
    // Controls are created in the order of the steps. Qt's default Tab order follows creation, so
    // moving these lines changes the way the keyboard walks through the procedure.
    h.read_old = make_button(parent, QStringLiteral("B_cal%1_old").arg(n), QString::fromUtf8(t.read_old));
    h.old_code = make_box(parent, QStringLiteral("Ecal%1L").arg(n), QStringLiteral("текущий код калибровки ") + what);
    // The decimal box and the two word boxes are views of one 32-bit code: 70000 is 0x11170, so
    // its high word is 1 and its low word is 1170 in hex.
    h.old_high = make_box(parent, QStringLiteral("Ecal%1_2b_h").arg(n),
                          QStringLiteral("текущий код калибровки ") + what + QStringLiteral(", старшее слово"), 60);
    h.old_low = make_box(parent, QStringLiteral("Ecal%1_2b_l").arg(n),
                         QStringLiteral("текущий код калибровки ") + what + QStringLiteral(", младшее слово"), 60);
    h.set_reference = make_label(parent, QStringLiteral("L_cal%1_1").arg(n), QString::fromUtf8(t.set_reference));
    h.measure = make_button(parent, QStringLiteral("B_cal%1_new").arg(n), QString::fromUtf8(t.measure));
    h.new_count = make_box(parent, QStringLiteral("Ecal%1_new").arg(n), QStringLiteral("измерено импульсов ") + what);
    h.new_high = make_box(parent, QStringLiteral("Ecal%1new_2b_h").arg(n),
                          QStringLiteral("измерено импульсов ") + what + QStringLiteral(", старшее слово"), 60);
    h.new_low = make_box(parent, QStringLiteral("Ecal%1new_2b_l").arg(n),
                         QStringLiteral("измерено импульсов ") + what + QStringLiteral(", младшее слово"), 60);
    h.save = make_button(parent, n == QLatin1String("0") ? QStringLiteral("SB_save_cal0") : QStringLiteral("SB_save_cal100"),
                         QString::fromUtf8(t.save));
    h.save->setAccessibleDescription(QStringLiteral("записать измеренный код калибровки ") + what);

    // The button and the decimal box share the spare width 2 to 1. The word boxes get no stretch
    // and were capped at 60 when made, so they stay narrow in a wide window.
    const auto row = [&](QPushButton* button, QLineEdit* dec, QLineEdit* high, QLineEdit* low) {
        auto* line = new QHBoxLayout;
        line->addWidget(button, 2);
        line->addWidget(dec, 1);
        line->addWidget(high);
        line->addWidget(low);
        column->addLayout(line);
    };
    row(h.read_old, h.old_code, h.old_high, h.old_low);
    column->addWidget(h.set_reference);
    row(h.measure, h.new_count, h.new_high, h.new_low);
    auto* save_line = new QHBoxLayout;
    save_line->addWidget(h.save);
    // Takes up the rest of the line, so the save button keeps its natural width.
    save_line->addStretch(1);
    column->addLayout(save_line);
    // CalibrationHalf has no field for the hint, so it goes back to the caller, which stores it as
    // L_cal0_2 or L_cal100_2.
    auto* hint = make_label(parent, QStringLiteral("L_cal%1_2").arg(n), QString::fromUtf8(t.hint));
    column->addWidget(hint);
    return hint;
}

}  // namespace

TCalibrationPage::TCalibrationPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabSheet3"));
    // Giving the page as parent installs this as its layout; the rows added below then belong to
    // it.
    auto* column = new QVBoxLayout(this);

    L_cal_title = make_label(this, QStringLiteral("L_cal_title"), QStringLiteral("КАЛИБРОВКА прибора от ПК: следуйте инструкциям"));
    QFont title_font = L_cal_title->font();
    title_font.setBold(true);
    L_cal_title->setFont(title_font);
    column->addWidget(L_cal_title);

    STcal_enable = new QPushButton(QStringLiteral("Калибровка от ПК:"), this);
    STcal_enable->setObjectName(QStringLiteral("STcal_enable"));
    // Drawn flat, the button passes for a caption of the combo box but can still be clicked.
    STcal_enable->setFlat(true);
    STcal_enable->setAccessibleDescription(QStringLiteral("прочитать из прибора, разрешена ли калибровка от ПК"));
    CBenable_calibr = new QComboBox(this);
    CBenable_calibr->setObjectName(QStringLiteral("CBenable_calibr"));
    // Index 0 is forbidden, index 1 allowed. Filling an empty combo box selects its first item, so
    // the page starts with "запрещена" whatever the device holds.
    CBenable_calibr->addItems({QStringLiteral("запрещена"), QStringLiteral("разрешена")});
    CBenable_calibr->setAccessibleName(STcal_enable->text());
    CBenable_calibr->setAccessibleDescription(QStringLiteral("разрешение калибровки от ПК"));
    SBizm_enable = new QPushButton(QStringLiteral("изменить"), this);
    SBizm_enable->setObjectName(QStringLiteral("SBizm_enable"));
    SBizm_enable->setAccessibleDescription(QStringLiteral("записать в прибор разрешение калибровки от ПК"));
    auto* flag = new QHBoxLayout;
    flag->addWidget(STcal_enable);
    flag->addWidget(CBenable_calibr);
    flag->addWidget(SBizm_enable);
    flag->addStretch(1);
    column->addLayout(flag);

    L_cal0_2 = build_half(this, column, kHalfTexts[0], halves[0]);
    L_cal100_2 = build_half(this, column, kHalfTexts[1], halves[1]);
    // The named members are copies of pointers that build_half has just set, so this must come
    // after both calls. A widget replaced later in halves would leave its named member pointing at
    // the old one.
    const CalibrationHalf& h0 = halves[0];
    const CalibrationHalf& h1 = halves[1];
    B_cal0_old = h0.read_old, Ecal0L = h0.old_code, Ecal0_2b_h = h0.old_high, Ecal0_2b_l = h0.old_low;
    L_cal0_1 = h0.set_reference, B_cal0_new = h0.measure, Ecal0_new = h0.new_count;
    Ecal0new_2b_h = h0.new_high, Ecal0new_2b_l = h0.new_low, SB_save_cal0 = h0.save;
    B_cal100_old = h1.read_old, Ecal100L = h1.old_code, Ecal100_2b_h = h1.old_high, Ecal100_2b_l = h1.old_low;
    L_cal100_1 = h1.set_reference, B_cal100_new = h1.measure, Ecal100_new = h1.new_count;
    Ecal100new_2b_h = h1.new_high, Ecal100new_2b_l = h1.new_low, SB_save_cal100 = h1.save;

    auto* measured = new QHBoxLayout;
    LEcal_proc = make_box(this, QStringLiteral("LEcal_proc"), QStringLiteral("измерено, %"), 100);
    LEcal_te = make_box(this, QStringLiteral("LEcal_te"), QStringLiteral("измерено, Ом"), 100);
    for (auto [box, unit] : {std::pair{LEcal_proc, " %"}, std::pair{LEcal_te, " Ом"}}) {
        auto* label = new QLabel(QString::fromUtf8(unit), this);
        label->setBuddy(box);
        measured->addWidget(box);
        measured->addWidget(label);
    }
    measured->addSpacing(20);
    // The numbers in the names fall from left to right: Ecal_CI4 is the leftmost position and
    // Ecal_CI1 the rightmost.
    Ecal_CI4 = make_box(this, QStringLiteral("Ecal_CI4"), QStringLiteral("индикатор, позиция 1 (слева)"), 40);
    Ecal_CI3 = make_box(this, QStringLiteral("Ecal_CI3"), QStringLiteral("индикатор, позиция 2"), 40);
    Ecal_CI2 = make_box(this, QStringLiteral("Ecal_CI2"), QStringLiteral("индикатор, позиция 3"), 40);
    Ecal_CI1 = make_box(this, QStringLiteral("Ecal_CI1"), QStringLiteral("индикатор, позиция 4 (справа)"), 40);
    for (QLineEdit* box : {Ecal_CI4, Ecal_CI3, Ecal_CI2, Ecal_CI1}) measured->addWidget(box);
    measured->addSpacing(20);
    ST_otvet = make_label(this, QStringLiteral("ST_otvet"), QStringLiteral("..."));
    ST_otvet->setAccessibleDescription(QStringLiteral("ответ на запись"));  // the name is the reply itself
    measured->addWidget(ST_otvet);
    measured->addStretch(1);
    column->addLayout(measured);
    // Absorbs the spare height, which keeps the rows together at the top.
    column->addStretch(1);
}
