// The calibration page: the flag that allows calibration from the PC, and
// the two halves of the procedure that store the pulse counts measured at
// 0 ohm and 1000 ohm as the device's calibration codes.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "U_main/TFglav.h"
#include "U_main/click_filter.h"
#include "U_main/calibration_page.h"
#include "U_main/number_texts.h"
#include "protocol/cp1251.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"

namespace {
constexpr std::size_t kHintPanel = 5;
// The user reads the stored code, then has this long before measuring.
constexpr unsigned kReferenceWaitMs = 2000;
constexpr uint16_t kPulseCount = 0x0015;  // izm_imp, two registers

struct HalfRegisters {
    uint16_t code;        // the calibration code, two holding registers
    const char* written;  // ST_otvet after a successful write
};
constexpr HalfRegisters kHalves[2] = {
    {reg::cal0, "0%  OK!"},
    {reg::cal100, "100% OK!"},
};

// A 16-bit half of a two-register value: four upper-case hex digits.
QString hex_word(uint16_t value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper(); }

void show_words(uint32_t value, QLineEdit* high, QLineEdit* low) {
    high->setText(hex_word(static_cast<uint16_t>(value >> 16)));
    low->setText(hex_word(static_cast<uint16_t>(value & 0xFFFF)));
}
}  // namespace

void TFglav::connect_calibration_page() {
    TCalibrationPage* page = TabSheet3;
    const auto exclusive = [this](void (TFglav::*handler)()) {
        return [this, handler] { run_exclusive([this, handler] { (this->*handler)(); }); };
    };
    connect(page->STcal_enable, &QPushButton::clicked, this, exclusive(&TFglav::read_cal_enable));
    connect(page->SBizm_enable, &QPushButton::clicked, this, exclusive(&TFglav::SBizm_enableClick));
    connect(page->B_cal0_old, &QPushButton::clicked, this, exclusive(&TFglav::B_cal0_oldClick));
    connect(page->B_cal0_new, &QPushButton::clicked, this, exclusive(&TFglav::B_cal0_newClick));
    connect(page->SB_save_cal0, &QPushButton::clicked, this, exclusive(&TFglav::SB_save_cal0Click));
    connect(page->B_cal100_old, &QPushButton::clicked, this, exclusive(&TFglav::B_cal100_oldClick));
    connect(page->B_cal100_new, &QPushButton::clicked, this, exclusive(&TFglav::B_cal100_newClick));
    connect(page->SB_save_cal100, &QPushButton::clicked, this, exclusive(&TFglav::SB_save_cal100Click));
    // These two boxes read the percent value as the readings page's box does,
    // into that box.
    for (QLineEdit* box : {page->LEcal_proc, page->LEcal_te}) {
        auto* clicks = new ClickFilter(box, ClickFilter::DoubleClick::distinct);
        box->setAccessibleDescription(
            QStringLiteral("щелчок: прочитать из прибора сопротивление в %; двойной щелчок: со служебными значениями"));
        connect(clicks, &ClickFilter::clicked, this, exclusive(&TFglav::LEizmprocClick));
        connect(clicks, &ClickFilter::double_clicked, this, exclusive(&TFglav::LEizmprocDblClick));
    }
}

// Showing the page puts both halves back to their start.
void TFglav::TabSheet3Show() {
    TCalibrationPage& page = *TabSheet3;
    page.L_cal_title->setStyleSheet(QStringLiteral("color: green;"));
    for (CalibrationHalf& h : page.halves) {
        h.set_reference->setEnabled(false);
        h.read_old->setEnabled(true);
        for (QPushButton* later : {h.measure, h.save}) later->setEnabled(false);
        for (QLineEdit* box : {h.old_code, h.old_high, h.old_low, h.new_count, h.new_high, h.new_low}) box->clear();
    }
    for (QLineEdit* box : {page.LEcal_proc, page.LEcal_te, page.Ecal_CI4, page.Ecal_CI3, page.Ecal_CI2, page.Ecal_CI1})
        box->clear();
    read_cal_enable();
    StatusBar1[kHintPanel]->setText(QStringLiteral(" Здесь можем откалибровать прибор заново "));
}

void TFglav::read_cal_enable() {
    master_->read_registers(fn::read_holding, reg::cal_enable, 1);
    show_packets();
    const uint8_t code = master_->check_answer_holding(reg::cal_enable, 1);
    if (code != rc::ok) {
        info(QString::fromStdString(packet_dump(code, ex_)));
        return;
    }
    // A value the list has no entry for selects nothing.
    QComboBox* flag = TabSheet3->CBenable_calibr;
    flag->setCurrentIndex(dev_.cal_enable < flag->count() ? dev_.cal_enable : -1);
}

void TFglav::SBizm_enableClick() {
    const int index = TabSheet3->CBenable_calibr->currentIndex();
    if (index < 0) {
        messages_.show_message("не выбрано, разрешена или запрещена калибровка от ПК; ничего не отправлено");
        return;
    }
    master_->write_register(reg::cal_enable, static_cast<uint16_t>(index));
    show_packets();
    const uint8_t code = master_->check_answer_write(reg::cal_enable, 1);
    if (code != rc::ok) info(QString::fromStdString(packet_dump(code, ex_)));
}

void TFglav::B_cal0_oldClick() { read_calibration_code(0); }
void TFglav::B_cal0_newClick() { measure_calibration_count(0); }
void TFglav::SB_save_cal0Click() { save_calibration_code(0); }
void TFglav::B_cal100_oldClick() { read_calibration_code(1); }
void TFglav::B_cal100_newClick() { measure_calibration_count(1); }
void TFglav::SB_save_cal100Click() { save_calibration_code(1); }

// Steps 1 and 5.
void TFglav::read_calibration_code(int half) {
    CalibrationHalf& h = TabSheet3->halves[half];
    const uint16_t first = kHalves[half].code;
    master_->read_registers(fn::read_holding, first, 2);
    show_packets();
    const uint8_t code = master_->check_answer_holding(first, 2);
    if (code != rc::ok) {
        info(QString::fromStdString(packet_dump(code, ex_)));
        return;
    }
    const uint32_t stored = half == 0 ? dev_.cal0 : dev_.cal100;
    show_words(stored, h.old_high, h.old_low);
    h.old_code->setText(QString::number(stored));
    h.old_code->repaint();
    h.set_reference->setEnabled(true);
    // Time for the user to set the reference before measuring is offered.
    sleep_.sleep_ms(kReferenceWaitMs);
    h.measure->setEnabled(true);
}

// Steps 3 and 7.
void TFglav::measure_calibration_count(int half) {
    TCalibrationPage& page = *TabSheet3;
    CalibrationHalf& h = page.halves[half];
    master_->read_registers(fn::read_input_regs, kPulseCount, 2);
    show_packets();
    uint8_t code = master_->check_answer_input_regs(kPulseCount, 2);
    if (code != rc::ok) {
        info(QString::fromStdString(packet_dump(code, ex_)));
    } else {
        h.new_count->setText(QString::number(dev_.izm_imp) + QStringLiteral(" импульсов"));
        show_words(dev_.izm_imp, h.new_high, h.new_low);
        // The whole input block, not shown in the monitor: the measured value
        // and a fresh pulse count.
        code = master_->read_measurement_block();
        if (code != rc::ok) {
            info(QString::fromStdString(packet_dump(code, ex_)));
        } else {
            page.LEcal_proc->setText(measured_text(static_cast<double>(as_single(dev_.izmproc))));
            page.LEcal_te->setText(measured_text(static_cast<double>(as_single(dev_.izmznach))));
        }
        // The block's count, or the first read's when the block failed: what
        // this half's write stores, whatever is measured or polled meanwhile.
        h.measured = dev_.izm_imp;
        h.save->setEnabled(true);
    }
    show_cal_display();
}

// Steps 4 and 8.
void TFglav::save_calibration_code(int half) {
    CalibrationHalf& h = TabSheet3->halves[half];
    read_cal_enable();  // shown only; the write goes ahead whatever it says
    const uint16_t first = kHalves[half].code;
    const uint16_t words[2] = {static_cast<uint16_t>(h.measured >> 16), static_cast<uint16_t>(h.measured & 0xFFFF)};
    master_->write_registers(first, 2, words);
    show_packets();
    const uint8_t code = master_->check_answer_write(first, 2);
    if (code != rc::ok)
        messages_.show_message(packet_dump(code, ex_));
    else
        TabSheet3->ST_otvet->setText(QString::fromUtf8(kHalves[half].written));
    show_cal_display();
}

void TFglav::show_cal_display() {
    const uint8_t code = read_display();
    if (code != rc::ok) {
        messages_.show_message(packet_dump(code, ex_));
        return;
    }
    // Two characters per position, leftmost first.
    TCalibrationPage& page = *TabSheet3;
    QLineEdit* const positions[] = {page.Ecal_CI4, page.Ecal_CI3, page.Ecal_CI2, page.Ecal_CI1};
    const std::string& text = dev_.text;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t at = 2 * i;
        positions[i]->setText(at < text.size() ? QString::fromStdString(cp1251_to_utf8(text.substr(at, 2))) : QString());
    }
}
