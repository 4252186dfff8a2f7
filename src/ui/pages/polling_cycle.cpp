// The full query and the polling cycle of the readings page.
#include "pages/polling_cycle.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "shared/packet_monitor.h"
#include "widgets/radio_group.h"
#include "pages/readings_page.h"
#include "pages/readings_controller.h"
#include "link/speed_table.h"
#include "protocol/result_codes.h"
#include "session/polling_tick.h"

namespace {
const QString kRequestHint = QStringLiteral(" Для обновления информации нажмите кнопку \"запрос\" ");
}  // namespace

PollingCycle::PollingCycle(WindowContext& ctx, ReadingsController& readings, TReadingsPage& page, QAction* button,
                           QObject* timer_parent)
    : ctx_(ctx), readings_(readings), page_(page), ToolButton1(button), Timer_opros(new QTimer(timer_parent)) {
    // This name identifies the timer among the children of timer_parent, so it can be found with
    // findChild.
    Timer_opros->setObjectName(QStringLiteral("Timer_opros"));
    // The lambdas here hold a bare this. Each connection ends with its context object (the timer,
    // the button or the page), not with the cycle, so the cycle must stay alive as long as these
    // can still emit.
    QObject::connect(Timer_opros, &QTimer::timeout, Timer_opros, [this] { Timer_oprosTimer(); });
    QObject::connect(ToolButton1, &QAction::triggered, ToolButton1, [this](bool down) { ToolButton1Click(down); });
    QObject::connect(page_.RGtyp_opros, &RadioGroup::item_clicked, &page_, [this](int index) { RGtyp_oprosClick(index); });
    QObject::connect(page_.Bzapros, &QPushButton::clicked, &page_, [this] { BzaprosClick(); });
}

void PollingCycle::reset() {
    periodic_mode_ = false;
    polling_on_ = false;
    // Stopped before the interval is set, because setInterval on a running timer would restart the
    // countdown instead of ending it.
    Timer_opros->stop();
    Timer_opros->setInterval(polling_second_ms_);
}

void PollingCycle::stop() { Timer_opros->stop(); }

void PollingCycle::restart_after_search() {
    if (periodic_mode_) Timer_opros->start();
}

void PollingCycle::run_pending_tick() {
    // Cleared before the tick runs: if Timer_oprosTimer finds the guard busy again, it sets the
    // flag anew, and clearing it afterwards would lose that tick. A tick whose timer has been
    // stopped in the meantime is dropped.
    tick_pending_ = false;
    if (Timer_opros->isActive()) Timer_oprosTimer();
}

// Enabling a running timer leaves its countdown alone.
void PollingCycle::enable_opros() {
    if (!Timer_opros->isActive()) Timer_opros->start();
}

void PollingCycle::set_opros_interval(int ms) {
    // A new interval restarts the countdown; the same one does not.
    if (Timer_opros->interval() != ms) Timer_opros->setInterval(ms);
}

void PollingCycle::Timer_oprosTimer() {
    // The flag holds one tick, however many come while the guard is busy, so a long handler is
    // followed by a single late tick and not by a burst.
    if (ctx_.guard.busy()) {
        tick_pending_ = true;  // runs when the handler in progress ends
        return;
    }
    ctx_.run_exclusive([this] {
        QListWidget* list = ctx_.monitor.info_list();
        // Counted before the tick, so that the comparison at the end sees just the lines added
        // during it.
        const int lines_before = list->count();
        switch (polling_tick(ctx_.exchange, ctx_.adr_scor, ctx_.device(), readings_)) {
            case TickOutcome::speed_unknown:
                ctx_.monitor.info(QStringLiteral("scor=0 а скорость-то потерялась"));
                ctx_.monitor.set_hint(QStringLiteral("  сброшен ПЕРИОДИЧЕСКИЙ опрос (перестал отвечать ) "));
                Timer_opros->stop();
                break;
            case TickOutcome::silent:
                ctx_.monitor.info(QStringLiteral("sys_num=%1 перестал отвечать на  scor=%2")
                                      .arg(ctx_.core.settings.sysnum)
                                      .arg(ctx_.core.settings.baud));
                // Index 1 is the query on request: RGtyp_oprosClick treats every index but 0 as
                // leaving periodic mode.
                page_.RGtyp_opros->set_item_index(1);
                Timer_opros->stop();
                break;
            case TickOutcome::line_lost:
                ctx_.monitor.info(QStringLiteral("sys_num=%1 не опрошен: %2")
                                      .arg(ctx_.core.settings.sysnum)
                                      .arg(QString::fromStdString(
                                          ctx_.core.link.port().lost_connection().value_or(std::string{}))));
                ctx_.monitor.set_hint(QStringLiteral("  сброшен ПЕРИОДИЧЕСКИЙ опрос (нет связи со шлюзом) "));
                page_.RGtyp_opros->set_item_index(1);
                Timer_opros->stop();
                break;
            case TickOutcome::read:
                ctx_.monitor.set_hint(
                    QStringLiteral(" Запущен ПЕРИОДИЧЕСКИЙ опрос (Т= %1c)").arg(ctx_.core.settings.period));
                break;
        }
        // A tick that had something to say (a failure, why polling stopped)
        // leaves the list showing it until a tick that has not. Shown or
        // hidden once, at the end: the pauses of the exchanges let the
        // window paint, and a list shown for the tick alone would lay the
        // window out and paint it twice each tick.
        list->setVisible(list->count() != lines_before);
        // Replaces the one-second interval of start_polling after the first tick: with a period of
        // 5 and a second of 1000 ms the timer goes from 1000 to 5000. When a case above has
        // stopped the timer, this stores the interval without starting it.
        set_opros_interval(ctx_.core.settings.period * polling_second_ms_);
    });
}

void PollingCycle::ToolButton1Click(bool /*down*/) {
    // A checkable action has already toggled when triggered arrives, so outside periodic mode the
    // press is undone here. setChecked emits toggled but not triggered, so this handler is not
    // entered again.
    if (periodic_mode_)
        polling_button_routine();
    else
        ToolButton1->setChecked(false);
}

void PollingCycle::polling_button_routine() {
    // Reads the button's state instead of taking an argument, so that RGtyp_oprosClick can uncheck
    // the button and then call this to bring the caption, icon and timer into line.
    if (ToolButton1->isChecked())
        start_polling();
    else
        stop_polling();
}

void PollingCycle::start_polling() {
    ToolButton1->setText(QStringLiteral("стоп"));
    ToolButton1->setIcon(QApplication::style()->standardIcon(QStyle::SP_MediaStop));
    // Started first, since setting an interval does not start a stopped timer. If the stored
    // interval was 5000 ms, the next line changes it to 1000 and the countdown begins again from
    // there.
    enable_opros();
    set_opros_interval(polling_second_ms_);  // the first tick one second after the press
    polling_on_ = true;
}

void PollingCycle::stop_polling() {
    ToolButton1->setText(QStringLiteral("пуск"));
    ToolButton1->setIcon(QApplication::style()->standardIcon(QStyle::SP_MediaPlay));
    Timer_opros->stop();
    polling_on_ = false;
}

void PollingCycle::RGtyp_oprosClick(int index) {
    if (index == 0) {
        // Choosing periodic mode only permits polling; the timer starts when the button is
        // pressed.
        periodic_mode_ = true;
        ctx_.monitor.set_hint(QStringLiteral(" Для запуска периодического опроса нажмите кнопку ПУСК"));
    } else {
        ctx_.monitor.set_hint(kRequestHint);
        periodic_mode_ = false;
        polling_on_ = false;
        Timer_opros->stop();
        ToolButton1->setChecked(false);
        // Called directly because unchecking the button from code does not emit triggered; without
        // this the button would keep its stop caption and icon.
        polling_button_routine();
    }
    page_.Bzapros->setVisible(!periodic_mode_);
}

void PollingCycle::CBtime_oprosChange(int index) {
    // A combo box gives -1 when nothing is selected; such an index leaves the period and the timer
    // as they were.
    if (index < 0 || index >= static_cast<int>(period_table.size())) return;
    ctx_.core.settings.period_index = static_cast<uint8_t>(index);
    ctx_.core.settings.period = period_table[ctx_.core.settings.period_index];
    set_opros_interval(ctx_.core.settings.period * polling_second_ms_);
}

void PollingCycle::BzaprosClick() {
    ctx_.run_exclusive([this] {
        // Shown before the query so that its lines can be seen as they come; a later polling tick
        // that adds no line hides the list again.
        ctx_.monitor.info_list()->show();
        readings_.query_all();
    });
}

void PollingCycle::TabSheet1Show() {
    ctx_.monitor.set_hint(kRequestHint);
    // polling_on_ outlives the hiding of the page, because TabSheet1Hide stops only the timer.
    // Polling therefore resumes here, with a full interval before the next tick.
    if (polling_on_) {
        enable_opros();
        ctx_.monitor.set_hint(QStringLiteral(" Идет периодический опрос каждые %1c").arg(ctx_.core.settings.period));
    } else {
        Timer_opros->stop();
    }
}

void PollingCycle::TabSheet1Hide() { Timer_opros->stop(); }
