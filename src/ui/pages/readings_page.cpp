/*
 * Builds the widgets of the readings tab and arranges them in three columns. The constructor calls
 * four build functions; each creates its widgets, stores them in the page's public members and
 * hands back a widget or layout for the constructor to place. Widgets get the page or the GB_CI
 * box as parent, so Qt deletes them with the page. No signals are connected here: handlers reach
 * the widgets and click filters through the members. After construction, show_text and
 * set_display_colour serve the repeated updates, and both leave a box alone when nothing has
 * changed.
 */
#include "pages/readings_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "widgets/click_filter.h"
#include "shared/help_contexts.h"
#include "widgets/labelled_edit.h"
#include "widgets/pictures.h"
#include "widgets/radio_group.h"
#include "widgets/track_bar.h"

namespace {
using Kind = Picture::Kind;

// One colour per LED, passed to its off, on and blinking pictures alike; kLedK serves both K1 and
// K2.
const QColor kLedP(255, 170, 0);
const QColor kLedK(0, 190, 0);
const QColor kLedI(230, 0, 0);

// The object name repeats the member's name, so a widget can be looked up by it. Names go through
// fromLatin1 and must stay plain Latin text, while the visible text may be Cyrillic.
QLabel* make_label(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// An underlined heading that reads its group when clicked.
QPushButton* make_heading(QWidget* parent, const char* name, const QString& text, const QString& what) {
    // A real button rather than a label, so the heading takes keyboard focus and has a clicked
    // signal; the flat look and the style sheet only make it read as text.
    auto* heading = new QPushButton(text, parent);
    heading->setObjectName(QString::fromLatin1(name));
    heading->setFlat(true);
    heading->setCursor(Qt::PointingHandCursor);
    heading->setStyleSheet(QStringLiteral("QPushButton { text-decoration: underline; border: none; text-align: left; }"));
    // The text in what completes this phrase, so it has to be a noun phrase that fits after it,
    // such as "выходные ключи и светодиоды".
    heading->setAccessibleDescription(QStringLiteral("прочитать из прибора ") + what);
    return heading;
}

// A box that reads its value from the device on a click or a double click.
ClickFilter* readable(QLineEdit* box, const QString& how, ClickFilter::DoubleClick double_click) {
    // The hint tells assistive tools which clicks the box answers, since a read-only look does not
    // show it. It has to agree with the double_click mode given to the filter.
    box->setAccessibleDescription(how);
    box->setCursor(Qt::PointingHandCursor);
    return new ClickFilter(box, double_click);
}

// Pictures of one LED or key sit in one place; exactly one of them is shown.
QHBoxLayout* stack(std::initializer_list<QWidget*> pictures) {
    // A hidden widget takes no room in a box layout, so the shown picture fills the place alone.
    // If two were shown they would stand side by side and push the rest of the row. The layout has
    // no parent yet; the addLayout call that receives it takes it over.
    auto* place = new QHBoxLayout;
    place->setContentsMargins(0, 0, 0, 0);
    for (QWidget* p : pictures) place->addWidget(p);
    return place;
}
}  // namespace

TReadingsPage::TReadingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabSheet1"));

    // Widgets join the default Tab order as they are created, so the order of the build calls is
    // also the keyboard order: display, keys and switches, values, then settings and polling. The
    // final stretch keeps the two left blocks at the top.
    auto* left = new QVBoxLayout;
    left->addWidget(build_display_group());
    left->addLayout(build_keys_and_switches());
    left->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    // The stretch of 1 gives spare width to the values; the side columns keep their natural width.
    layout->addLayout(build_values(), 1);
    layout->addLayout(build_settings_and_polling());
}

QWidget* TReadingsPage::build_display_group() {
    GB_CI = new QGroupBox(QStringLiteral("ТЕКУЩИЕ ПОКАЗАНИЯ "), this);
    GB_CI->setObjectName(QStringLiteral("GB_CI"));
    GB_CI->setToolTip(QStringLiteral("показания ЦИ и светодиодов"));
    GB_CI->setProperty(kHelpContextProperty, kHelpContextDisplay);
    GB_CI->setAccessibleDescription(QStringLiteral("щелчок: прочитать из прибора индикатор и вид индикации"));
    GB_CI_clicks = new ClickFilter(GB_CI, ClickFilter::DoubleClick::ignored);

    // Start from the page's font and change what the digits need. The style hint lets Qt choose
    // another fixed-width font where no family called Monospace exists.
    QFont digits = font();
    digits.setBold(true);
    digits.setPointSize(22);
    digits.setFamily(QStringLiteral("Monospace"));
    digits.setStyleHint(QFont::Monospace);
    auto* row = new QHBoxLayout;
    const char* names[] = {"E_CI4", "E_CI3", "E_CI2", "E_CI1"};
    // The two arrays run in parallel: each box is stored through the pointer at its name's index.
    // Index 0 is E_CI4, the leftmost position, and index 3 is E_CI1, the same order as
    // display_positions().
    QLineEdit** boxes[] = {&E_CI4, &E_CI3, &E_CI2, &E_CI1};
    for (int i = 0; i < 4; ++i) {
        auto* box = new QLineEdit(GB_CI);
        box->setObjectName(QString::fromLatin1(names[i]));
        box->setReadOnly(true);
        // Keeps the display boxes out of the Tab order and stops a click from giving them a text
        // cursor.
        box->setFocusPolicy(Qt::NoFocus);
        box->setFont(digits);
        box->setAlignment(Qt::AlignCenter);
        // The width is measured in the finished digits font, so the font must be complete before
        // the loop. The widest expected text, "8.8", plus 16 pixels gives the four boxes one fixed
        // size, and the row does not shift as values change.
        box->setFixedWidth(QFontMetrics(digits).horizontalAdvance(QStringLiteral("8.8")) + 16);
        box->setAccessibleName(QStringLiteral("индикатор, разряд %1 слева").arg(i + 1));
        *boxes[i] = box;
        row->addWidget(box);
    }
    // Must follow the loop: the method walks display_positions() and uses each pointer without a
    // null check.
    set_display_colour(kDisplayGreen);
    ST_v_ind = make_label(GB_CI, "ST_v_ind", QString());
    ST_v_ind->setAccessibleDescription(QStringLiteral("единица индикации"));  // the name is the unit itself
    row->addWidget(ST_v_ind);
    row->addStretch(1);

    Image_svd_P_off = new Picture(Kind::LedOff, kLedP, QStringLiteral("Image_svd_P_off"), QStringLiteral("светодиод P выключен"), GB_CI);
    Image_svd_P_on = new Picture(Kind::LedOn, kLedP, QStringLiteral("Image_svd_P_on"), QStringLiteral("светодиод P включен"), GB_CI);
    Image_svd_P_mig = new Picture(Kind::LedBlink, kLedP, QStringLiteral("Image_svd_P_mig"), QStringLiteral("светодиод P мигает"), GB_CI);
    Image_svd_K1_off = new Picture(Kind::LedOff, kLedK, QStringLiteral("Image_svd_K1_off"), QStringLiteral("светодиод K1 выключен"), GB_CI);
    Image_svd_K1_on = new Picture(Kind::LedOn, kLedK, QStringLiteral("Image_svd_K1_on"), QStringLiteral("светодиод K1 включен"), GB_CI);
    Image_svd_K2_off = new Picture(Kind::LedOff, kLedK, QStringLiteral("Image_svd_K2_off"), QStringLiteral("светодиод K2 выключен"), GB_CI);
    Image_svd_K2_on = new Picture(Kind::LedOn, kLedK, QStringLiteral("Image_svd_K2_on"), QStringLiteral("светодиод K2 включен"), GB_CI);
    Image_svd_I_off = new Picture(Kind::LedOff, kLedI, QStringLiteral("Image_svd_I_off"), QStringLiteral("светодиод I выключен"), GB_CI);
    Image_svd_I_on = new Picture(Kind::LedOn, kLedI, QStringLiteral("Image_svd_I_on"), QStringLiteral("светодиод I включен"), GB_CI);
    Image_svd_I_mig = new Picture(Kind::LedBlink, kLedI, QStringLiteral("Image_svd_I_mig"), QStringLiteral("светодиод I мигает"), GB_CI);
    // At start every LED shows its off picture.
    for (QWidget* p : {static_cast<QWidget*>(Image_svd_P_on), static_cast<QWidget*>(Image_svd_P_mig),
                       static_cast<QWidget*>(Image_svd_K1_on), static_cast<QWidget*>(Image_svd_K2_on),
                       static_cast<QWidget*>(Image_svd_I_on), static_cast<QWidget*>(Image_svd_I_mig)})
        p->hide();

    auto* leds = new QHBoxLayout;
    leds->addLayout(stack({Image_svd_P_off, Image_svd_P_on, Image_svd_P_mig}));
    leds->addSpacing(30);
    leds->addLayout(stack({Image_svd_K1_off, Image_svd_K1_on}));
    leds->addSpacing(30);
    leds->addLayout(stack({Image_svd_K2_off, Image_svd_K2_on}));
    leds->addSpacing(30);
    leds->addLayout(stack({Image_svd_I_off, Image_svd_I_on, Image_svd_I_mig}));
    leds->addStretch(1);
    StaticText2 = make_label(GB_CI, "StaticText2", QStringLiteral("P         K1        K2        I"));

    auto* group = new QVBoxLayout(GB_CI);
    group->addLayout(row);
    group->addLayout(leds);
    group->addWidget(StaticText2);
    return GB_CI;
}

// setText clears the selection and moves the cursor to the end even for equal text, so the
// comparison also preserves text the user has selected for copying.
void show_text(QLineEdit* box, const QString& text) {
    if (box->text() != text) box->setText(text);
}

// A palette rather than a style sheet: the colour changes at every poll.
void TReadingsPage::set_display_colour(const QColor& colour) {
    // Each box is checked on its own. With green set twice in a row the second call changes
    // nothing; a change to red then sets a new palette on the four boxes. The background is
    // compared too, because on the first call it still comes from the desktop theme.
    for (QLineEdit* position : display_positions()) {
        QPalette palette = position->palette();
        if (palette.color(QPalette::Text) == colour && palette.color(QPalette::Base) == Qt::black) continue;
        palette.setColor(QPalette::Base, Qt::black);
        palette.setColor(QPalette::Text, colour);
        position->setPalette(palette);
    }
}

QLayout* TReadingsPage::build_keys_and_switches() {
    // The spoken description names the LEDs as well as the keys, unlike the visible heading.
    STkluchK1K2 = make_heading(this, "STkluchK1K2", QStringLiteral("выходные ключи"), QStringLiteral("выходные ключи и светодиоды"));
    Image_K1_off = new Picture(Kind::KeyOpen, {}, QStringLiteral("Image_K1_off"), QStringLiteral("ключ K1 разомкнут"), this);
    Image_K1_on = new Picture(Kind::KeyClosed, {}, QStringLiteral("Image_K1_on"), QStringLiteral("ключ K1 замкнут"), this);
    LkluchK1 = make_label(this, "LkluchK1", QStringLiteral("K1"));
    Image_K2_off = new Picture(Kind::KeyOpen, {}, QStringLiteral("Image_K2_off"), QStringLiteral("ключ K2 разомкнут"), this);
    Image_K2_on = new Picture(Kind::KeyClosed, {}, QStringLiteral("Image_K2_on"), QStringLiteral("ключ K2 замкнут"), this);
    LkluchK2 = make_label(this, "LkluchK2", QStringLiteral("K2"));
    // The page starts with both keys drawn open, so one picture of each pair is visible before the
    // first read.
    Image_K1_on->hide();
    Image_K2_on->hide();

    // Pictures go in column 0 and captions in column 1; the heading spans both.
    auto* keys = new QGridLayout;
    keys->addWidget(STkluchK1K2, 0, 0, 1, 2);
    keys->addLayout(stack({Image_K1_off, Image_K1_on}), 1, 0);
    keys->addWidget(LkluchK1, 1, 1);
    keys->addLayout(stack({Image_K2_off, Image_K2_on}), 2, 0);
    keys->addWidget(LkluchK2, 2, 1);

    STdinputs = make_heading(this, "STdinputs", QStringLiteral("состояние переключателей"), QStringLiteral("состояние переключателей"));
    // Holds the addresses of the page's pointer members, not their values, because the pictures do
    // not exist until the loop creates them.
    struct Switch {
        Picture** plain;
        Picture** on;
        const char* name;
    };
    // The order here is the order on screen and must match the caption in ST_allsw. The name also
    // forms the object names: "PR" gives Image_swPR and Image_swPR_on, the same as the members.
    const Switch switches[] = {{&Image_swPR, &Image_swPR_on, "PR"},
                               {&Image_swST, &Image_swST_on, "ST"},
                               {&Image_swBL, &Image_swBL_on, "BL"},
                               {&Image_swZ, &Image_swZ_on, "Z"}};
    auto* row = new QHBoxLayout;
    for (const Switch& s : switches) {
        const QString name = QString::fromLatin1(s.name);
        *s.plain = new Picture(Kind::SwitchOff, {}, QStringLiteral("Image_sw") + name,
                               QStringLiteral("переключатель %1 выключен").arg(name), this);
        *s.on = new Picture(Kind::SwitchOn, {}, QStringLiteral("Image_sw%1_on").arg(name),
                            QStringLiteral("переключатель %1 включен").arg(name), this);
        (*s.on)->hide();
        row->addLayout(stack({*s.plain, *s.on}));
        row->addSpacing(8);
    }
    // The socket has no on and off pair: one picture stays visible, and its caption is disabled so
    // that it looks grey.
    Image_swRS485 = new Picture(Kind::Socket, {}, QStringLiteral("Image_swRS485"), QStringLiteral("разъём RS485"), this);
    row->addWidget(Image_swRS485);
    row->addStretch(1);
    ST_allsw = make_label(this, "ST_allsw", QStringLiteral("PR    ST      BL       Z "));
    StaticText1 = make_label(this, "StaticText1", QStringLiteral("RS485"));
    StaticText1->setEnabled(false);
    auto* captions = new QHBoxLayout;
    captions->addWidget(ST_allsw);
    captions->addWidget(StaticText1);
    captions->addStretch(1);

    auto* column = new QVBoxLayout;
    column->addLayout(keys);
    column->addWidget(STdinputs);
    column->addLayout(row);
    column->addLayout(captions);
    return column;
}

QLayout* TReadingsPage::build_values() {
    auto* values = new QGridLayout;
    // The counter hands rows 0 to 6 to the seven boxes and ends at 7, the empty row that takes the
    // stretch below. A box added with row++ needs no other renumbering.
    int row = 0;
    LEizmproc = add_labelled_edit(this, values, row++, QStringLiteral("LEizmproc"), QStringLiteral("Измеренное сопротивление в %"));
    LEizmznach = add_labelled_edit(this, values, row++, QStringLiteral("LEizmznach"), QStringLiteral("Измеренное сопротивление в ТЕ"));
    LEstep = add_labelled_edit(this, values, row++, QStringLiteral("LEstep"), QStringLiteral("Ступень"));
    LEizm_imp = add_labelled_edit(this, values, row++, QStringLiteral("LEizm_imp"), QStringLiteral("измерено импульсов"));
    LEres = add_labelled_edit(this, values, row++, QStringLiteral("LEres"), QStringLiteral("сопротивление ступени"));
    LEkol_step = add_labelled_edit(this, values, row++, QStringLiteral("LEkol_step"), QStringLiteral("число ступеней"));
    LEpor_step = add_labelled_edit(this, values, row++, QStringLiteral("LEpor_step"), QStringLiteral("порог ступеней"));

    // Wide enough for the pulse text, the longest of them.
    for (QLineEdit* box : {LEizmproc, LEizmznach, LEstep, LEizm_imp, LEres, LEkol_step, LEpor_step})
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("4294967295     (FFFFFFFF hex)")) + 12);

    const QString click = QStringLiteral("щелчок: прочитать из прибора");
    const QString click_and_more = click + QStringLiteral("; двойной щелчок: прочитать со служебными значениями");
    const QString double_click = QStringLiteral("двойной щелчок: прочитать из прибора");
    using DoubleClick = ClickFilter::DoubleClick;
    // The mode follows the hint: distinct where a double click has an action of its own, ignored
    // where a single click is the only one. A changed hint needs its mode changed with it.
    LEizmproc_clicks = readable(LEizmproc, click_and_more, DoubleClick::distinct);
    LEizmznach_clicks = readable(LEizmznach, click_and_more, DoubleClick::distinct);
    LEstep_clicks = readable(LEstep, click, DoubleClick::ignored);
    LEizm_imp_clicks = readable(LEizm_imp, click, DoubleClick::ignored);
    LEres_clicks = readable(LEres, double_click, DoubleClick::distinct);
    LEkol_step_clicks = readable(LEkol_step, double_click, DoubleClick::distinct);
    LEpor_step_clicks = readable(LEpor_step, double_click, DoubleClick::distinct);

    // Names and boxes run in parallel here too. These boxes join no layout, so if shown they would
    // lie over the page's top left corner.
    const char* service[] = {"LE_proc", "LE_procw", "LE_te", "LE_tew"};
    QLineEdit** service_boxes[] = {&LE_proc, &LE_procw, &LE_te, &LE_tew};
    for (int i = 0; i < 4; ++i) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(service[i]));
        box->setReadOnly(true);
        box->hide();
        *service_boxes[i] = box;
    }
    values->setRowStretch(row, 1);
    return values;
}

QLayout* TReadingsPage::build_settings_and_polling() {
    // Items are selected by index, so the order of these captions matters to the code that sets or
    // reads the choice. Unlike the polling group below, no starting choice is made here.
    RGv_ind = new RadioGroup(QStringLiteral("вид индикации"),
                             {QStringLiteral("%"), QStringLiteral("ТЕ"), QStringLiteral("ступень")}, this);
    RGv_ind->setObjectName(QStringLiteral("RGv_ind"));
    RGv_ind->setToolTip(QStringLiteral("блок выбора вида индикации"));

    TrackBar_light = new TrackBar(Qt::Vertical, this);
    TrackBar_light->setObjectName(QStringLiteral("TrackBar_light"));
    TrackBar_light->setRange(0, 2);
    // Qt's default page step of 10 is larger than the whole range of 0 to 2, so a page move would
    // skip the middle position.
    TrackBar_light->setPageStep(1);
    TrackBar_light->setValue(0);
    TrackBar_light->setInvertedAppearance(true);  // position 0, the brightest, at the top
    // With the appearance inverted, smaller values lie higher. Inverting the controls as well
    // keeps the keys in step with the picture: the Up key takes 2 to 1 and moves the handle up.
    TrackBar_light->setInvertedControls(true);
    TrackBar_light->setTickPosition(QSlider::TicksRight);
    TrackBar_light->setMinimumHeight(90);
    TrackBar_light->setToolTip(QStringLiteral("блок выбора яркости свечения ЦИ "));
    TrackBar_light->setAccessibleName(QStringLiteral("яркость свечения"));
    Llight = make_label(this, "Llight", QStringLiteral("яркость свечения"));
    Llight->setBuddy(TrackBar_light);
    Llight_max = make_label(this, "Llight_max", QStringLiteral("MAX"));
    Llight_min = make_label(this, "Llight_min", QStringLiteral("MIN"));

    auto* light = new QGridLayout;
    // The slider spans rows 1 to 3, with MAX at the top of row 1 and MIN at the bottom of row 3,
    // so each caption stands at its end of the slider.
    light->addWidget(Llight, 0, 0, 1, 2);
    light->addWidget(TrackBar_light, 1, 0, 3, 1);
    light->addWidget(Llight_max, 1, 1, Qt::AlignTop);
    light->addWidget(Llight_min, 3, 1, Qt::AlignBottom);

    RGtyp_opros = new RadioGroup(QStringLiteral("тип опроса"),
                                 {QStringLiteral("периодический"), QStringLiteral("по запросу")}, this);
    RGtyp_opros->setObjectName(QStringLiteral("RGtyp_opros"));
    RGtyp_opros->setToolTip(QStringLiteral("блок выбора типа опроса"));
    RGtyp_opros->setProperty(kHelpContextProperty, kHelpContextPolling);
    RGtyp_opros->set_item_index(1);

    Bzapros = new QPushButton(QStringLiteral("запрос"), this);
    Bzapros->setObjectName(QStringLiteral("Bzapros"));

    auto* column = new QVBoxLayout;
    column->addWidget(RGv_ind);
    column->addLayout(light);
    column->addWidget(RGtyp_opros);
    column->addWidget(Bzapros);
    column->addStretch(1);
    return column;
}
