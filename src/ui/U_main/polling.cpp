// The full query and the polling cycle of the readings page.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "U_main/TFglav.h"
#include "U_main/number_texts.h"
#include "U_main/radio_group.h"
#include "U_main/readings_page.h"
#include "link/speed_table.h"
#include "platform/busy_input_guard.h"
#include "protocol/result_codes.h"

namespace {
constexpr std::size_t kHintPanel = 5;

const QString kRequestHint = QStringLiteral(" Для обновления информации нажмите кнопку \"запрос\" ");
}  // namespace

// Every group of the readings page, in this order; a failed read does not
// stop the next one.
void TFglav::query_all() {
    TReadingsPage& page = *TabSheet1;
    // The count is compared again after the last group, so a failure reported anywhere in between
    // marks the whole query as failed.
    const int failures_before = failures_reported_;
    show_switches();
    show_indicator();
    show_keys();

    // The packets are shown before the code is checked, so the monitor also shows the exchange of
    // a failed read.
    uint8_t code = master_->read_setting_block();
    show_packets();
    if (code != rc::ok) {
        report_failure(code);
    } else {
        show_text(page.LEres, QString::number(dev_.res));
        show_text(page.LEkol_step, QString::number(dev_.kol_step));
        show_text(page.LEpor_step, QString::number(dev_.por_step));
        show_light_and_mode();
    }

    code = master_->read_measurement_block();
    show_packets();
    if (code != rc::ok) {
        report_failure(code);
    } else {
        show_text(page.LEizmproc, measured_text(as_single(dev_.izmproc)));
        show_text(page.LEizmznach, measured_text(as_single(dev_.izmznach)));
        show_text(page.LEizm_imp, pulse_text(dev_.izm_imp));
        // The step text also takes dev_.res, which belongs to the setting block; reading this
        // block first could pair a new step with an old res.
        show_text(page.LEstep, step_text(dev_.step, dev_.tew, dev_.res, StepBase::full_query));
    }
    // This listener runs after an error-free query alone, which keeps partial readings out of the
    // CSV file that FieldKit::attach connects; the outcome listener below hears of both results.
    if (failures_reported_ == failures_before && full_query_listener_) full_query_listener_();
    if (query_outcome_listener_) query_outcome_listener_(failures_reported_ == failures_before);
}

// Enabling a running timer leaves its countdown alone.
void TFglav::enable_opros() {
    if (!Timer_opros->isActive()) Timer_opros->start();
}

// On a stopped timer this stores the interval without starting it, so the tick can call it even
// after ending the polling.
void TFglav::set_opros_interval(int ms) {
    // A new interval restarts the countdown; the same one does not.
    if (Timer_opros->interval() != ms) Timer_opros->setInterval(ms);
}

void TFglav::Timer_oprosTimer() {
    if (guard_.busy()) {
        // A flag and not a count: several ticks during one long handler leave a single one
        // pending.
        tick_pending_ = true;  // runs when the handler in progress ends
        return;
    }
    run_exclusive([this] {
        ListBox1->show();
        // A zero speed for the current sysnum means there is nothing to talk with, so no request
        // is sent; the list stays visible with the message.
        if (adr_scor_[settings_.sysnum] == 0) {
            info(QStringLiteral("scor=0 а скорость-то потерялась"));
            StatusBar1[kHintPanel]->setText(QStringLiteral("  сброшен ПЕРИОДИЧЕСКИЙ опрос (перестал отвечать ) "));
            Timer_opros->stop();
        } else {
            // One short exchange probes the device first, so a silent one costs a single failed
            // read and not a failure for every group.
            if (master_->read_address() != rc::ok) {
                info(QStringLiteral("sys_num=%1 перестал отвечать на  scor=%2").arg(settings_.sysnum).arg(settings_.baud));
                if (query_outcome_listener_) query_outcome_listener_(false);
                TabSheet1->RGtyp_opros->set_item_index(1);
                Timer_opros->stop();
            } else {
                query_all();
                StatusBar1[kHintPanel]->setText(
                    QStringLiteral(" Запущен ПЕРИОДИЧЕСКИЙ опрос (Т= %1c)").arg(settings_.period));
            }
            ListBox1->hide();
        }
        // Replaces the one-second delay of start_polling with the chosen period. With 1000 ms to
        // the second and a period of 5, the first tick comes after 1000 ms and the later ones
        // every 5000 ms.
        set_opros_interval(settings_.period * polling_second_ms_);
    });
}

// The button's own checked state decides, not the argument; in on-request mode the press is undone
// at once.
void TFglav::ToolButton1Click(bool /*down*/) {
    if (periodic_mode_)
        polling_button_routine();
    else
        ToolButton1->setChecked(false);
}

// Acts on the checked state, so a caller has to set that state first, as RGtyp_oprosClick does.
void TFglav::polling_button_routine() {
    if (ToolButton1->isChecked())
        start_polling();
    else
        stop_polling();
}

void TFglav::start_polling() {
    ToolButton1->setText(QStringLiteral("стоп"));
    ToolButton1->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    // Starting comes before the interval: if the timer was stopped at 5000 ms, it starts with that
    // and the next call restarts it at one second.
    enable_opros();
    set_opros_interval(polling_second_ms_);  // the first tick one second after the press
    polling_on_ = true;
}

// Clears polling_on_ too, so showing the page again does not resume the polling; TabSheet1Hide
// leaves the flag set.
void TFglav::stop_polling() {
    ToolButton1->setText(QStringLiteral("пуск"));
    ToolButton1->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    Timer_opros->stop();
    polling_on_ = false;
}

// The index follows the item order in TReadingsPage: 0 is periodic, 1 is on request. Choosing
// periodic only arms the start button; the timer waits for the press.
void TFglav::RGtyp_oprosClick(int index) {
    if (index == 0) {
        periodic_mode_ = true;
        StatusBar1[kHintPanel]->setText(QStringLiteral(" Для запуска периодического опроса нажмите кнопку ПУСК"));
    } else {
        StatusBar1[kHintPanel]->setText(kRequestHint);
        periodic_mode_ = false;
        polling_on_ = false;
        Timer_opros->stop();
        ToolButton1->setChecked(false);
        polling_button_routine();
    }
    TabSheet1->Bzapros->setVisible(!periodic_mode_);
}

void TFglav::CBtime_oprosChange(int index) {
    // A combo box reports -1 when nothing is selected, and the index goes straight into
    // period_table.
    if (index < 0 || index >= static_cast<int>(period_table.size())) return;
    settings_.period_index = static_cast<uint8_t>(index);
    settings_.period = period_table[settings_.period_index];
    set_opros_interval(settings_.period * polling_second_ms_);
}

void TFglav::BzaprosClick() {
    run_exclusive([this] {
        ListBox1->show();
        query_all();
    });
}

void TFglav::TabSheet1Show() {
    StatusBar1[kHintPanel]->setText(kRequestHint);
    if (polling_on_) {
        // Hiding the page stopped the timer, so the countdown begins anew with the last interval
        // set.
        enable_opros();
        StatusBar1[kHintPanel]->setText(QStringLiteral(" Идет периодический опрос каждые %1c").arg(settings_.period));
    } else {
        Timer_opros->stop();
    }
}

// polling_on_ is left alone, so TabSheet1Show can tell a paused polling from a stopped one.
void TFglav::TabSheet1Hide() { Timer_opros->stop(); }
