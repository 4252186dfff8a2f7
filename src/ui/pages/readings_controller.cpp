// The readings page: the group readers, the brightness and mode writes and
// the single-value reads of its boxes.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <algorithm>

#include "U_main/TFglav.h"
#include "U_main/click_filter.h"
#include "U_main/number_texts.h"
#include "U_main/pictures.h"
#include "U_main/radio_group.h"
#include "U_main/readings_page.h"
#include "platform/busy_input_guard.h"
#include "protocol/cp1251.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"

// One box filled by one read.
struct SingleValue {
    QLineEdit* TReadingsPage::*box;
    uint8_t function;
    uint16_t first;
    uint16_t count;
    QString (*text)(const TDeviceState&);
};

namespace {
constexpr int kLightMax = 2;  // the track bar's top position is 0, the brightest

// The unit of each indication mode 1..3.
const QString kUnitTexts[] = {QStringLiteral(" %"), QStringLiteral(" Ом"), QStringLiteral("ступень")};

QString unit_text(uint8_t v_ind) {
    if (v_ind >= 1 && v_ind <= 3) return kUnitTexts[v_ind - 1];
    return QStringLiteral("вид %1?").arg(v_ind);  // a mode the device should not report
}

const SingleValue kRes{&TReadingsPage::LEres, fn::read_holding, reg::res, 1,
                       [](const TDeviceState& d) { return QString::number(d.res); }};
const SingleValue kKolStep{&TReadingsPage::LEkol_step, fn::read_holding, reg::kol_step, 1,
                           [](const TDeviceState& d) { return QString::number(d.kol_step); }};
const SingleValue kPorStep{&TReadingsPage::LEpor_step, fn::read_holding, reg::por_step, 1,
                           [](const TDeviceState& d) { return QString::number(d.por_step); }};
const SingleValue kStep{&TReadingsPage::LEstep, fn::read_input_regs, 0x0010, 1, [](const TDeviceState& d) {
                            return step_text(d.step, d.tew, d.res, StepBase::step_click);
                        }};
const SingleValue kIzmproc{&TReadingsPage::LEizmproc, fn::read_input_regs, 0x0011, 2,
                           [](const TDeviceState& d) { return measured_text(as_single(d.izmproc)); }};
const SingleValue kIzmznach{&TReadingsPage::LEizmznach, fn::read_input_regs, 0x0013, 2,
                            [](const TDeviceState& d) { return measured_text(as_single(d.izmznach)); }};
const SingleValue kIzmImp{&TReadingsPage::LEizm_imp, fn::read_input_regs, 0x0015, 2,
                          [](const TDeviceState& d) { return pulse_text(d.izm_imp); }};
const SingleValue kProc{&TReadingsPage::LE_proc, fn::read_input_regs, 0x0017, 2,
                        [](const TDeviceState& d) { return measured_text(as_single(d.proc)); }};
const SingleValue kTe{&TReadingsPage::LE_te, fn::read_input_regs, 0x0019, 2,
                      [](const TDeviceState& d) { return measured_text(as_single(d.te)); }};
const SingleValue kProcw{&TReadingsPage::LE_procw, fn::read_input_regs, 0x001B, 1,
                         [](const TDeviceState& d) { return general_number_text(d.procw); }};
const SingleValue kTew{&TReadingsPage::LE_tew, fn::read_input_regs, 0x001C, 1,
                       [](const TDeviceState& d) { return general_number_text(d.tew); }};
}  // namespace

void TFglav::connect_readings_page() {
    TReadingsPage& page = *TabSheet1;
    const auto on_click = [this](ClickFilter* source, void (TFglav::*handler)()) {
        connect(source, &ClickFilter::clicked, this, [this, handler] { run_exclusive([this, handler] { (this->*handler)(); }); });
    };
    const auto on_double_click = [this](ClickFilter* source, void (TFglav::*handler)()) {
        connect(source, &ClickFilter::double_clicked, this,
                [this, handler] { run_exclusive([this, handler] { (this->*handler)(); }); });
    };
    on_click(page.GB_CI_clicks, &TFglav::GB_CIClick);
    connect(page.STkluchK1K2, &QPushButton::clicked, this, [this] { run_exclusive([this] { STkluchK1K2Click(); }); });
    connect(page.STdinputs, &QPushButton::clicked, this, [this] { run_exclusive([this] { STdinputsClick(); }); });
    on_double_click(page.LEres_clicks, &TFglav::LEresDblClick);
    on_double_click(page.LEkol_step_clicks, &TFglav::LEkol_stepDblClick);
    on_double_click(page.LEpor_step_clicks, &TFglav::LEpor_stepDblClick);
    on_click(page.LEstep_clicks, &TFglav::LEstepClick);
    on_click(page.LEizmproc_clicks, &TFglav::LEizmprocClick);
    on_double_click(page.LEizmproc_clicks, &TFglav::LEizmprocDblClick);
    on_click(page.LEizmznach_clicks, &TFglav::LEizmznachClick);
    on_double_click(page.LEizmznach_clicks, &TFglav::LEizmznachDblClick);
    on_click(page.LEizm_imp_clicks, &TFglav::LEizm_impClick);

    // The program moves these controls too (the full query); their writes
    // then run inside the handler in progress.
    connect(page.TrackBar_light, &QSlider::valueChanged, this,
            [this](int position) { run_or_join([this, position] { TrackBar_lightChange(position); }); });
    connect(page.RGv_ind, &RadioGroup::item_clicked, this,
            [this](int index) { run_or_join([this, index] { RGv_indClick(index); }); });
}

void TFglav::run_or_join(const std::function<void()>& body) {
    if (guard_.busy())
        body();
    else
        run_exclusive(body);
}

void TFglav::report_failure(uint8_t code) {
    ++failures_reported_;
    info(QString::fromStdString(packet_dump(code, ex_)));
}

// --- Group readers --------------------------------------------------------

void TFglav::show_switches() {
    master_->read_registers(fn::read_inputs, 0, 4);
    const uint8_t code = master_->check_answer_inputs();
    show_packets();
    if (code != rc::ok) {
        report_failure(code);
        return;
    }
    TReadingsPage& page = *TabSheet1;
    show_one_of(page.Image_swPR_on, page.Image_swPR, dev_.sw_PR);
    show_one_of(page.Image_swST_on, page.Image_swST, dev_.sw_ST);
    show_one_of(page.Image_swBL_on, page.Image_swBL, dev_.sw_BL);
    show_one_of(page.Image_swZ_on, page.Image_swZ, dev_.sw_Z);
}

uint8_t TFglav::read_display() {
    constexpr uint16_t kDisplayCount = 5;  // four positions, then ci
    master_->read_registers(fn::read_input_regs, reg::display, kDisplayCount);
    show_packets();
    return master_->check_answer_input_regs(reg::display, kDisplayCount);
}

void TFglav::show_indicator() {
    const uint8_t code = read_display();
    if (code != rc::ok) {
        report_failure(code);
    } else {
        const std::array<QLineEdit*, 4> positions = TabSheet1->display_positions();
        for (std::size_t i = 0; i < positions.size(); ++i) {
            // Two characters per position, as the device sent them.
            const std::string pair = dev_.text.size() >= 2 * i + 2 ? dev_.text.substr(2 * i, 2) : std::string();
            show_text(positions[i], QString::fromStdString(cp1251_to_utf8(pair)));
        }
        TabSheet1->set_display_colour(dev_.ci != 0 ? kDisplayRed : kDisplayGreen);
    }
    show_v_ind();
}

void TFglav::show_v_ind() {
    master_->read_registers(fn::read_holding, reg::v_ind, 1);
    show_packets();
    const uint8_t code = master_->check_answer_holding(reg::v_ind, 1);
    if (code != rc::ok) {
        report_failure(code);
        return;
    }
    TabSheet1->ST_v_ind->setText(unit_text(dev_.v_ind));
}

void TFglav::show_keys() {
    master_->read_registers(fn::read_coils, 0, 8);
    show_packets();
    const uint8_t code = master_->check_answer_coils();
    if (code != rc::ok) {
        report_failure(code);
        return;
    }
    TReadingsPage& page = *TabSheet1;
    show_one_of(page.Image_K1_on, page.Image_K1_off, dev_.key_K1);
    page.LkluchK1->setText(dev_.key_K1 ? QStringLiteral("K1 включен") : QStringLiteral("K1 выключен"));
    show_one_of(page.Image_K2_on, page.Image_K2_off, dev_.key_K2);
    page.LkluchK2->setText(dev_.key_K2 ? QStringLiteral("K2 включен") : QStringLiteral("K2 выключен"));
    show_one_of(page.Image_svd_K1_on, page.Image_svd_K1_off, dev_.led_K1);
    show_one_of(page.Image_svd_K2_on, page.Image_svd_K2_off, dev_.led_K2);
    const auto show_led = [](Picture* off, Picture* on, Picture* blinking, bool lit, bool blinks) {
        off->setVisible(!lit);
        on->setVisible(lit && !blinks);
        blinking->setVisible(lit && blinks);
    };
    show_led(page.Image_svd_P_off, page.Image_svd_P_on, page.Image_svd_P_mig, dev_.led_P, dev_.led_P_blink);
    show_led(page.Image_svd_I_off, page.Image_svd_I_on, page.Image_svd_I_mig, dev_.led_I, dev_.led_I_blink);
}

void TFglav::GB_CIClick() { show_indicator(); }
void TFglav::STkluchK1K2Click() { show_keys(); }
void TFglav::STdinputsClick() { show_switches(); }

// --- Settings the page writes ---------------------------------------------

void TFglav::TrackBar_lightChange(int position) {
    master_->write_register(reg::light, static_cast<uint16_t>(kLightMax - position));
    show_packets();
    const uint8_t code = master_->check_answer_write(reg::light, 1);
    if (code != rc::ok) report_failure(code);
}

void TFglav::RGv_indClick(int index) {
    if (index < 0) return;  // no item chosen: nothing to write
    master_->write_register(reg::v_ind, static_cast<uint16_t>(index + 1));
    show_packets();
    const uint8_t code = master_->check_answer_write(reg::v_ind, 1);
    if (code != rc::ok) report_failure(code);
}

// The controls follow the device's settings; a real change writes it back once.
void TFglav::show_light_and_mode() {
    TReadingsPage& page = *TabSheet1;
    page.TrackBar_light->setValue(std::clamp(kLightMax - int{dev_.light}, 0, kLightMax));
    page.RGv_ind->set_item_index(std::clamp(int{dev_.v_ind} - 1, -1, 2));
}

// --- Single values ----------------------------------------------------------

void TFglav::read_single_value(const SingleValue& v) {
    master_->read_registers(v.function, v.first, v.count);
    show_packets();
    const uint8_t code = v.function == fn::read_holding ? master_->check_answer_holding(v.first, v.count)
                                                        : master_->check_answer_input_regs(v.first, v.count);
    if (code != rc::ok) {
        report_failure(code);
        return;
    }
    show_text(TabSheet1->*v.box, v.text(dev_));
}

void TFglav::LEresDblClick() { read_single_value(kRes); }
void TFglav::LEkol_stepDblClick() { read_single_value(kKolStep); }
void TFglav::LEpor_stepDblClick() { read_single_value(kPorStep); }
void TFglav::LEstepClick() { read_single_value(kStep); }
void TFglav::LEizmprocClick() { read_single_value(kIzmproc); }
void TFglav::LEizmznachClick() { read_single_value(kIzmznach); }
void TFglav::LEizm_impClick() { read_single_value(kIzmImp); }
void TFglav::LE_procClick() { read_single_value(kProc); }
void TFglav::LE_teClick() { read_single_value(kTe); }
void TFglav::LE_procwClick() { read_single_value(kProcw); }
void TFglav::LE_tewClick() { read_single_value(kTew); }

void TFglav::LEizmprocDblClick() {
    LEizmprocClick();
    LE_procClick();
    LE_procwClick();
}

void TFglav::LEizmznachDblClick() {
    LEizmznachClick();
    LE_teClick();
    LE_tewClick();
}
