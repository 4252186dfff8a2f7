// The calibration page: the flag that allows calibration from the PC, and
// the two halves of the procedure that store the pulse counts measured at
// 0 ohm and 1000 ohm as the device's calibration codes.
#include "pages/calibration_controller.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "widgets/click_filter.h"
#include "session/device_exchange.h"
#include "shared/packet_monitor.h"
#include "pages/calibration_page.h"
#include "formats/number_texts.h"
#include "pages/readings_controller.h"
#include "codec/cp1251.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "session/calibration_steps.h"
#include "session/setting_writes.h"

namespace {
// ST_otvet after a successful write of each half.
constexpr const char* kWritten[2] = {"0%  OK!", "100% OK!"};

// A 16-bit half of a two-register value: four upper-case hex digits.
QString hex_word(uint16_t value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper(); }

void show_words(uint32_t value, QLineEdit* high, QLineEdit* low) {
    high->setText(hex_word(static_cast<uint16_t>(value >> 16)));
    low->setText(hex_word(static_cast<uint16_t>(value & 0xFFFF)));
}
}  // namespace

CalibrationController::CalibrationController(TCalibrationPage& page, WindowContext& ctx, ReadingsController& readings)
    : page_(page), ctx_(ctx) {
    connect_page(readings);
}

void CalibrationController::connect_page(ReadingsController& readings) {
    const auto exclusive = [this](void (CalibrationController::*handler)()) {
        return ctx_.exclusive([this, handler] { (this->*handler)(); });
    };
    QObject::connect(page_.STcal_enable, &QPushButton::clicked, &page_, exclusive(&CalibrationController::read_cal_enable));
    QObject::connect(page_.SBizm_enable, &QPushButton::clicked, &page_, exclusive(&CalibrationController::SBizm_enableClick));
    QObject::connect(page_.B_cal0_old, &QPushButton::clicked, &page_, exclusive(&CalibrationController::B_cal0_oldClick));
    QObject::connect(page_.B_cal0_new, &QPushButton::clicked, &page_, exclusive(&CalibrationController::B_cal0_newClick));
    QObject::connect(page_.SB_save_cal0, &QPushButton::clicked, &page_, exclusive(&CalibrationController::SB_save_cal0Click));
    QObject::connect(page_.B_cal100_old, &QPushButton::clicked, &page_, exclusive(&CalibrationController::B_cal100_oldClick));
    QObject::connect(page_.B_cal100_new, &QPushButton::clicked, &page_, exclusive(&CalibrationController::B_cal100_newClick));
    QObject::connect(page_.SB_save_cal100, &QPushButton::clicked, &page_,
                     exclusive(&CalibrationController::SB_save_cal100Click));
    // These two boxes read the percent value as the readings page's box does,
    // into that box.
    for (QLineEdit* box : {page_.LEcal_proc, page_.LEcal_te}) {
        auto* clicks = new ClickFilter(box, ClickFilter::DoubleClick::distinct);
        box->setAccessibleDescription(
            QStringLiteral("щелчок: прочитать из прибора сопротивление в %; двойной щелчок: со служебными значениями"));
        QObject::connect(clicks, &ClickFilter::clicked, &page_, ctx_.exclusive([&readings] { readings.LEizmprocClick(); }));
        QObject::connect(clicks, &ClickFilter::double_clicked, &page_,
                         ctx_.exclusive([&readings] { readings.LEizmprocDblClick(); }));
    }
}

// Showing the page puts both halves back to their start.
void CalibrationController::TabSheet3Show() {
    page_.L_cal_title->setStyleSheet(QStringLiteral("color: green;"));
    for (CalibrationHalf& h : page_.halves) {
        h.set_reference->setEnabled(false);
        h.read_old->setEnabled(true);
        for (QPushButton* later : {h.measure, h.save}) later->setEnabled(false);
        for (QLineEdit* box : {h.old_code, h.old_high, h.old_low, h.new_count, h.new_high, h.new_low}) box->clear();
    }
    for (QLineEdit* box : {page_.LEcal_proc, page_.LEcal_te, page_.Ecal_CI4, page_.Ecal_CI3, page_.Ecal_CI2, page_.Ecal_CI1})
        box->clear();
    read_cal_enable();
    ctx_.monitor.set_hint(QStringLiteral(" Здесь можем откалибровать прибор заново "));
}

void CalibrationController::read_cal_enable() {
    if (ctx_.exchange.read(ctx_.device(), fn::read_holding, reg::cal_enable, 1) != rc::ok) return;
    // A value the list has no entry for selects nothing.
    QComboBox* flag = page_.CBenable_calibr;
    flag->setCurrentIndex(ctx_.core.dev.cal_enable < flag->count() ? ctx_.core.dev.cal_enable : -1);
}

void CalibrationController::SBizm_enableClick() {
    const int index = page_.CBenable_calibr->currentIndex();
    if (index < 0) {
        ctx_.messages.show_message("не выбрано, разрешена или запрещена калибровка от ПК; ничего не отправлено");
        return;
    }
    write_cal_enable(ctx_.exchange, ctx_.device(), static_cast<uint8_t>(index));
}

void CalibrationController::B_cal0_oldClick() { read_calibration_code(0); }
void CalibrationController::B_cal0_newClick() { measure_calibration_count(0); }
void CalibrationController::SB_save_cal0Click() { save_calibration_code(0); }
void CalibrationController::B_cal100_oldClick() { read_calibration_code(1); }
void CalibrationController::B_cal100_newClick() { measure_calibration_count(1); }
void CalibrationController::SB_save_cal100Click() { save_calibration_code(1); }

// Steps 1 and 5.
void CalibrationController::read_calibration_code(int half) {
    CalibrationHalf& h = page_.halves[half];
    if (::read_calibration_code(ctx_.exchange, ctx_.device(), half) != rc::ok) return;
    const uint32_t stored = stored_calibration_code(ctx_.core.dev, half);
    show_words(stored, h.old_high, h.old_low);
    h.old_code->setText(QString::number(stored));
    h.old_code->repaint();
    h.set_reference->setEnabled(true);
    // Time for the user to set the reference before measuring is offered.
    ctx_.sleep.sleep_ms(calibration::reference_wait_ms);
    h.measure->setEnabled(true);
}

// Steps 3 and 7.
void CalibrationController::measure_calibration_count(int half) {
    CalibrationHalf& h = page_.halves[half];
    const auto show_count = [&h](const TDeviceState& dev) {
        h.new_count->setText(QString::number(dev.izm_imp) + QStringLiteral(" импульсов"));
        show_words(dev.izm_imp, h.new_high, h.new_low);
    };
    bool block_read = false;
    if (::measure_calibration_count(ctx_.exchange, ctx_.device(), show_count, block_read) == rc::ok) {
        if (block_read) {
            page_.LEcal_proc->setText(measured_text(static_cast<double>(as_single(ctx_.core.dev.izmproc))));
            page_.LEcal_te->setText(measured_text(static_cast<double>(as_single(ctx_.core.dev.izmznach))));
        }
        // The block's count, or the first read's when the block failed: what
        // this half's write stores, whatever is measured or polled meanwhile.
        h.measured = ctx_.core.dev.izm_imp;
        h.save->setEnabled(true);
    }
    show_cal_display();
}

// Steps 4 and 8.
void CalibrationController::save_calibration_code(int half) {
    CalibrationHalf& h = page_.halves[half];
    read_cal_enable();  // shown only; the write goes ahead whatever it says
    if (::save_calibration_code(ctx_.exchange, ctx_.device(), half, h.measured) == rc::ok)
        page_.ST_otvet->setText(QString::fromUtf8(kWritten[half]));
    show_cal_display();
}

void CalibrationController::show_cal_display() {
    if (ctx_.exchange.read_display(ctx_.device(), DeviceExchange::Report::message_box) != rc::ok) return;
    // Two characters per position, leftmost first.
    QLineEdit* const positions[] = {page_.Ecal_CI4, page_.Ecal_CI3, page_.Ecal_CI2, page_.Ecal_CI1};
    const std::string& text = ctx_.core.dev.text;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t at = 2 * i;
        positions[i]->setText(at < text.size() ? QString::fromStdString(cp1251_to_utf8(text.substr(at, 2))) : QString());
    }
}
