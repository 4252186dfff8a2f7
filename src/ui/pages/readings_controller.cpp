// The readings page: the group readers, the full query, the brightness and
// mode writes and the single-value reads of its boxes.
#include "pages/readings_controller.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "widgets/click_filter.h"
#include "session/device_exchange.h"
#include "shared/packet_monitor.h"
#include "formats/number_texts.h"
#include "widgets/pictures.h"
#include "widgets/radio_group.h"
#include "widgets/track_bar.h"
#include "pages/readings_page.h"
#include "codec/cp1251.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "session/device_reads.h"
#include "session/setting_writes.h"

// One box filled by one read.
struct SingleValue {
    // A pointer to a member of the page, not to a widget, so the constants below can exist before
    // any page does; read_single_value joins it with page_.
    QLineEdit* TReadingsPage::*box;
    uint8_t function;
    uint16_t first;
    uint16_t count;
    // A plain function pointer, so the lambdas given here must capture nothing. It receives the
    // whole device state because one text may need several values, as the step does.
    QString (*text)(const TDeviceState&);
};

namespace {
constexpr int kLightMax = setting_range::light_max;  // the track bar's top position is 0, the brightest

// The unit of each indication mode 1..3.
const QString kUnitTexts[] = {QStringLiteral(" %"), QStringLiteral(" Ом"), QStringLiteral("ступень")};

QString unit_text(uint8_t v_ind) {
    // Modes count from 1 and the array from 0: mode 1 gives the first text, \" %\", while 0 or 7
    // falls through to the line below and shows the number with a question mark.
    if (v_ind >= 1 && v_ind <= 3) return kUnitTexts[v_ind - 1];
    return QStringLiteral("вид %1?").arg(v_ind);  // a mode the device should not report
}

const SingleValue kRes{&TReadingsPage::LEres, fn::read_holding, reg::res, 1,
                       [](const TDeviceState& d) { return QString::number(d.res); }};
const SingleValue kKolStep{&TReadingsPage::LEkol_step, fn::read_holding, reg::kol_step, 1,
                           [](const TDeviceState& d) { return QString::number(d.kol_step); }};
const SingleValue kPorStep{&TReadingsPage::LEpor_step, fn::read_holding, reg::por_step, 1,
                           [](const TDeviceState& d) { return QString::number(d.por_step); }};
// Reads the step register alone; tew and res are taken from the device state as earlier reads left
// them. The base differs from the one measurement_read passes, so the two ways of filling this box
// are not interchangeable.
const SingleValue kStep{&TReadingsPage::LEstep, fn::read_input_regs, reg::step, 1, [](const TDeviceState& d) {
                            return step_text(d.step, d.tew, d.res, StepBase::step_click);
                        }};
// The value spans two registers, which as_single turns into one number; reading a single register
// would refresh only half of it.
const SingleValue kIzmproc{&TReadingsPage::LEizmproc, fn::read_input_regs, reg::izmproc, 2,
                           [](const TDeviceState& d) { return measured_text(as_single(d.izmproc)); }};
const SingleValue kIzmznach{&TReadingsPage::LEizmznach, fn::read_input_regs, reg::izmznach, 2,
                            [](const TDeviceState& d) { return measured_text(as_single(d.izmznach)); }};
const SingleValue kIzmImp{&TReadingsPage::LEizm_imp, fn::read_input_regs, reg::izm_imp, 2,
                          [](const TDeviceState& d) { return pulse_text(d.izm_imp); }};
const SingleValue kProc{&TReadingsPage::LE_proc, fn::read_input_regs, reg::proc, 2,
                        [](const TDeviceState& d) { return measured_text(as_single(d.proc)); }};
const SingleValue kTe{&TReadingsPage::LE_te, fn::read_input_regs, reg::te, 2,
                      [](const TDeviceState& d) { return measured_text(as_single(d.te)); }};
const SingleValue kProcw{&TReadingsPage::LE_procw, fn::read_input_regs, reg::procw, 1,
                         [](const TDeviceState& d) { return general_number_text(d.procw); }};
const SingleValue kTew{&TReadingsPage::LE_tew, fn::read_input_regs, reg::tew, 1,
                       [](const TDeviceState& d) { return general_number_text(d.tew); }};

// Room for every text the label can show from the start, so that the
// window keeps its size as the values arrive.
void make_room_for(QLabel* label, const QStringList& texts) {
    const QString shown = label->text();
    // Starting from the present minimum means the label can only gain room, never lose it.
    int width = label->minimumWidth();
    for (const QString& text : texts) {
        // Each text is put into the label itself so that sizeHint accounts for its own font and
        // margins; the text it showed before is put back after the loop.
        label->setText(text);
        width = std::max(width, label->sizeHint().width());
    }
    label->setText(shown);
    label->setMinimumWidth(width);
}

QStringList every_unit_text() {
    QStringList texts;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end. All 256 values are covered since the device's mode byte can hold any of them.
    for (int v_ind = 0; v_ind <= 255; ++v_ind) texts << unit_text(static_cast<uint8_t>(v_ind));
    return texts;
}

// Used both for reserving the width in the constructor and for the text in keys_read, so the room
// measured matches what is shown.
QString key_text(const char* key, bool on) {
    return QString::fromLatin1(key) + (on ? QStringLiteral(" включен") : QStringLiteral(" выключен"));
}
}  // namespace

ReadingsController::ReadingsController(TReadingsPage& page, WindowContext& ctx) : page_(page), ctx_(ctx) {
    make_room_for(page_.ST_v_ind, every_unit_text());
    make_room_for(page_.LkluchK1, {key_text("K1", true), key_text("K1", false)});
    make_room_for(page_.LkluchK2, {key_text("K2", true), key_text("K2", false)});
    connect_page();
}

void ReadingsController::connect_page() {
    // Wraps a handler in ctx_.exclusive before connecting it, so that clicks follow the same
    // one-at-a-time rule as the other handlers. A new box that reads the device should be
    // connected through this or the double-click twin below. The page is the context object, so
    // the connections end with it; the controller must live as long as the page can emit.
    const auto on_click = [this](ClickFilter* source, void (ReadingsController::*handler)()) {
        QObject::connect(source, &ClickFilter::clicked, &page_, ctx_.exclusive([this, handler] { (this->*handler)(); }));
    };
    const auto on_double_click = [this](ClickFilter* source, void (ReadingsController::*handler)()) {
        QObject::connect(source, &ClickFilter::double_clicked, &page_,
                         ctx_.exclusive([this, handler] { (this->*handler)(); }));
    };
    on_click(page_.GB_CI_clicks, &ReadingsController::GB_CIClick);
    QObject::connect(page_.STkluchK1K2, &QPushButton::clicked, &page_, ctx_.exclusive([this] { STkluchK1K2Click(); }));
    QObject::connect(page_.STdinputs, &QPushButton::clicked, &page_, ctx_.exclusive([this] { STdinputsClick(); }));
    on_double_click(page_.LEres_clicks, &ReadingsController::LEresDblClick);
    on_double_click(page_.LEkol_step_clicks, &ReadingsController::LEkol_stepDblClick);
    on_double_click(page_.LEpor_step_clicks, &ReadingsController::LEpor_stepDblClick);
    on_click(page_.LEstep_clicks, &ReadingsController::LEstepClick);
    on_click(page_.LEizmproc_clicks, &ReadingsController::LEizmprocClick);
    on_double_click(page_.LEizmproc_clicks, &ReadingsController::LEizmprocDblClick);
    on_click(page_.LEizmznach_clicks, &ReadingsController::LEizmznachClick);
    on_double_click(page_.LEizmznach_clicks, &ReadingsController::LEizmznachDblClick);
    on_click(page_.LEizm_imp_clicks, &ReadingsController::LEizm_impClick);

    // The program moves these controls too (the full query); their writes
    // then run inside the handler in progress.
    QObject::connect(page_.TrackBar_light, &QSlider::valueChanged, &page_,
                     [this](int position) { ctx_.run_or_join([this, position] { TrackBar_lightChange(position); }); });
    QObject::connect(page_.RGv_ind, &RadioGroup::item_clicked, &page_,
                     [this](int index) { ctx_.run_or_join([this, index] { RGv_indClick(index); }); });
}

// --- The full query ---------------------------------------------------------

void ReadingsController::query_all() { full_query(ctx_.exchange, ctx_.device(), *this); }

void ReadingsController::full_query_ended(bool all_succeeded) {
    // On success both listeners are called, this one first; after a failure only the outcome
    // listener is, with false. Either may be unset, hence the checks before the calls.
    if (all_succeeded && full_query_listener_) full_query_listener_();
    if (query_outcome_listener_) query_outcome_listener_(all_succeeded);
}

void ReadingsController::settings_read(const TDeviceState& dev) {
    show_text(page_.LEres, QString::number(dev.res));
    show_text(page_.LEkol_step, QString::number(dev.kol_step));
    show_text(page_.LEpor_step, QString::number(dev.por_step));
    // Comes last and does more than show: moving the track bar or the mode group can trigger their
    // write handlers, while the three boxes above are only filled.
    show_light_and_mode(dev);
}

void ReadingsController::measurement_read(const TDeviceState& dev) {
    show_text(page_.LEizmproc, measured_text(as_single(dev.izmproc)));
    show_text(page_.LEizmznach, measured_text(as_single(dev.izmznach)));
    show_text(page_.LEizm_imp, pulse_text(dev.izm_imp));
    // The step text also depends on res, which settings_read shows and which is not part of the
    // measurement values above, so it is computed from whatever res the state holds now.
    show_text(page_.LEstep, step_text(dev.step, dev.tew, dev.res, StepBase::full_query));
}

// --- Group readers --------------------------------------------------------

void ReadingsController::switches_read(const TDeviceState& dev) {
    show_one_of(page_.Image_swPR_on, page_.Image_swPR, dev.sw_PR);
    show_one_of(page_.Image_swST_on, page_.Image_swST, dev.sw_ST);
    show_one_of(page_.Image_swBL_on, page_.Image_swBL, dev.sw_BL);
    show_one_of(page_.Image_swZ_on, page_.Image_swZ, dev.sw_Z);
}

void ReadingsController::display_read(const TDeviceState& dev) {
    const std::array<QLineEdit*, 4> positions = page_.display_positions();
    // Position i takes characters 2i and 2i+1, so four positions need eight characters. With a
    // text of five, positions 0 and 1 get a pair each, position 2 would need six and is left
    // blank, and the odd fifth character is not shown. The size check also keeps substr from
    // throwing on a start beyond the end.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // Two characters per position, as the device sent them.
        const std::string pair = dev.text.size() >= 2 * i + 2 ? dev.text.substr(2 * i, 2) : std::string();
        // The device's bytes are in code page 1251 while fromStdString expects UTF-8; without the
        // conversion Cyrillic letters would come out as garbage.
        show_text(positions[i], QString::fromStdString(cp1251_to_utf8(pair)));
    }
    page_.set_display_colour(dev.ci != 0 ? kDisplayRed : kDisplayGreen);
}

void ReadingsController::mode_read(const TDeviceState& dev) { page_.ST_v_ind->setText(unit_text(dev.v_ind)); }

void ReadingsController::keys_read(const TDeviceState& dev) {
    show_one_of(page_.Image_K1_on, page_.Image_K1_off, dev.key_K1);
    page_.LkluchK1->setText(key_text("K1", dev.key_K1));
    show_one_of(page_.Image_K2_on, page_.Image_K2_off, dev.key_K2);
    page_.LkluchK2->setText(key_text("K2", dev.key_K2));
    show_one_of(page_.Image_svd_K1_on, page_.Image_svd_K1_off, dev.led_K1);
    show_one_of(page_.Image_svd_K2_on, page_.Image_svd_K2_off, dev.led_K2);
    // Exactly one of the three pictures is visible after each call. The blink flag counts only
    // while the LED is lit: unlit with blink set still shows the off picture.
    const auto show_led = [](Picture* off, Picture* on, Picture* blinking, bool lit, bool blinks) {
        off->setVisible(!lit);
        on->setVisible(lit && !blinks);
        blinking->setVisible(lit && blinks);
    };
    show_led(page_.Image_svd_P_off, page_.Image_svd_P_on, page_.Image_svd_P_mig, dev.led_P, dev.led_P_blink);
    show_led(page_.Image_svd_I_off, page_.Image_svd_I_on, page_.Image_svd_I_mig, dev.led_I, dev.led_I_blink);
}

// This handler and the two after it only start a group read and pass the controller itself along
// as the receiver; the page is filled by the group readers above, which the full query shares.
void ReadingsController::GB_CIClick() { read_indicator(ctx_.exchange, ctx_.device(), *this); }
void ReadingsController::STkluchK1K2Click() { read_keys(ctx_.exchange, ctx_.device(), *this); }
void ReadingsController::STdinputsClick() { read_switches(ctx_.exchange, ctx_.device(), *this); }

// --- Settings the page writes ---------------------------------------------

void ReadingsController::TrackBar_lightChange(int position) {
    // The scale is reversed: position 0 writes kLightMax and position 2 writes kLightMax - 2. The
    // position has to stay within 0..kLightMax, or the cast to a byte would wrap a negative result
    // into a large one.
    write_light(ctx_.exchange, ctx_.device(), static_cast<uint8_t>(kLightMax - position));
}

void ReadingsController::RGv_indClick(int index) {
    if (index < 0) return;  // no item chosen: nothing to write
    // Item 0 is mode 1, the reverse of the subtraction in show_light_and_mode.
    write_v_ind(ctx_.exchange, ctx_.device(), static_cast<uint8_t>(index + 1));
}

// The controls follow the device's settings; a real change writes it back
// once. A value a control cannot show leaves it showing none, so that
// nothing is written back, and the value goes to the information list once
// until a value the control can show comes.
void ReadingsController::show_light_and_mode(const TDeviceState& dev) {
    if (dev.light <= kLightMax) {
        // Forgetting the last reported value lets the same unshowable value be reported again if
        // it returns after a good one.
        reported_light_.reset();
        const int position = kLightMax - dev.light;
        // setValue emits nothing and changes nothing when the value is already the same, so a bar
        // that was showing no position would stay that way; it is told to show its position
        // explicitly.
        if (page_.TrackBar_light->value() == position) page_.TrackBar_light->show_position();
        // If the position differs, valueChanged leads to TrackBar_lightChange, which turns it back
        // into the brightness just read: a light of kLightMax - 2 gives position 2, and that gives
        // kLightMax - 2 again.
        page_.TrackBar_light->setValue(position);
    } else {
        page_.TrackBar_light->show_no_position();
        report_unshown(reported_light_, dev.light,
                       QStringLiteral("яркость=%1 не из 0..%2: не показана").arg(dev.light).arg(kLightMax));
    }
    // The upper limit comes from the group's own items, so adding a mode to the group widens the
    // accepted range here. The texts of unit_text have their own fixed limit of 3 and must be
    // extended along with it.
    const int modes = page_.RGv_ind->count();
    if (dev.v_ind >= 1 && dev.v_ind <= modes) {
        reported_mode_.reset();
        page_.RGv_ind->set_item_index(dev.v_ind - 1);
    } else {
        // Clears the choice; should this reach RGv_indClick, its check for a negative index keeps
        // anything from being written to the device.
        page_.RGv_ind->set_item_index(-1);
        report_unshown(reported_mode_, dev.v_ind,
                       QStringLiteral("вид индикации=%1 не из 1..%2: не выбран").arg(dev.v_ind).arg(modes));
    }
}

void ReadingsController::report_unshown(std::optional<uint8_t>& reported, uint8_t value, const QString& line) {
    // An empty optional equals no value, so the first bad value is reported. The values 9, 9, 12,
    // 9 give three lines: the repeated 9 is skipped, but the last one differs from the 12
    // remembered by then.
    if (reported == value) return;
    reported = value;
    ctx_.monitor.info(line);
}

// --- Single values ----------------------------------------------------------

void ReadingsController::read_single_value(const SingleValue& v) {
    // On a failed read the box keeps its earlier text, so what it shows may be older than the
    // click.
    if (ctx_.exchange.read(ctx_.device(), v.function, v.first, v.count) != rc::ok) return;
    // The text is made from the device state after the read has updated it, not from a returned
    // value. That is why a text function can combine the fresh value with others stored earlier.
    show_text(page_.*v.box, v.text(ctx_.core.dev));
}

void ReadingsController::LEresDblClick() { read_single_value(kRes); }
void ReadingsController::LEkol_stepDblClick() { read_single_value(kKolStep); }
void ReadingsController::LEpor_stepDblClick() { read_single_value(kPorStep); }
void ReadingsController::LEstepClick() { read_single_value(kStep); }
void ReadingsController::LEizmprocClick() { read_single_value(kIzmproc); }
void ReadingsController::LEizmznachClick() { read_single_value(kIzmznach); }
void ReadingsController::LEizm_impClick() { read_single_value(kIzmImp); }
// connect_page ties no click to this handler or the three after it; they are run by the two
// double-click handlers below.
void ReadingsController::LE_procClick() { read_single_value(kProc); }
void ReadingsController::LE_teClick() { read_single_value(kTe); }
void ReadingsController::LE_procwClick() { read_single_value(kProcw); }
void ReadingsController::LE_tewClick() { read_single_value(kTew); }

// Three separate reads within one handler. Each checks its own result, so if the second fails, its
// box keeps the old text and the third is still tried.
void ReadingsController::LEizmprocDblClick() {
    LEizmprocClick();
    LE_procClick();
    LE_procwClick();
}

void ReadingsController::LEizmznachDblClick() {
    LEizmznachClick();
    LE_teClick();
    // Besides filling its box, this read renews the tew in the device state, which the step text
    // uses the next time it is made.
    LE_tewClick();
}
