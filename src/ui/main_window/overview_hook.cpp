// The line overview on the main window: its menu entry and toolbar button,
// and what the overview borrows from the window while it is open.
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include "main_window/TFglav.h"
#include "pages/polling_cycle.h"
#include "pages/readings_controller.h"
#include "widgets/toolbar_icons.h"
#include "widgets/up_down.h"
#include "overview/TFobzor.h"
#include "shared/line_arbiter.h"
#include "shared/packet_monitor.h"
#include "desktop/busy_input_guard.h"

// Needs build_toolbar_and_menu to have run: N_close1, ToolBar1 and ToolButton13 are the anchors
// for what is inserted here.
void TFglav::add_line_overview() {
    N_obzor = new QAction(QStringLiteral("обзор линии"), this);
    N_obzor->setObjectName(QStringLiteral("N_obzor"));
    if (auto* file = qobject_cast<QMenu*>(N_close1->parent())) file->insertAction(N_close1, N_obzor);
    ToolButton_obzor = new QAction(overview_icon(), QStringLiteral("обзор"), this);
    ToolButton_obzor->setObjectName(QStringLiteral("ToolButton_obzor"));
    ToolButton_obzor->setToolTip(QStringLiteral("обзор линии"));
    ToolButton_obzor->setStatusTip(QStringLiteral("обзор линии"));
    // Each insertion goes directly before ToolButton13, so the button has to come first and its
    // separator second to stand in that order.
    ToolBar1->insertAction(ToolButton13, ToolButton_obzor);
    ToolBar1->insertSeparator(ToolButton13);
    for (QAction* a : {N_obzor, ToolButton_obzor}) connect(a, &QAction::triggered, this, &TFglav::N_obzorClick);
}

TFobzor* TFglav::obzor() const { return obzor_.data(); }

void TFglav::N_obzorClick() {
    // One overview at a time: a click with one open, or while guard_ is busy, does nothing.
    if (obzor_ || guard_.busy()) return;
    OverviewLine line{core_, adr_scor_,
                      [this](const std::function<void()>& body) { return arbiter_->run_exclusive(body); },
                      *monitor_};
    OverviewHooks hooks;
    hooks.main_window = this;
    hooks.polling_second_ms = polling_second_ms();
    hooks.hold_polling = [this] {
        // Read before the stop, which would lose the answer; the overview resumes polling only if
        // this was true.
        const bool was_running = polling_->timer()->isActive();
        polling_->stop();
        return was_running;
    };
    hooks.resume_polling = [this] { polling_->timer()->start(); };
    // As a search leaves a device it found: sysnum and baud, the port at
    // that speed, the status bar; then the readings page reads it.
    hooks.make_current = [this](uint8_t address, uint32_t baud) {
        core_.settings.sysnum = address;
        core_.settings.baud = baud;
        show_link_state();
        show_page(0);
        // The port is opened at the new speed before anything is read, or the queries would go out
        // at the old one.
        run_exclusive([this] {
            const TLinkSettings& s = core_.settings;
            core_.link.init_com_port_new(s.Com_port, s.baud, s.parity, s.stopbit, s.bytesize);
            show_link_summary();
            ListBox1->show();
            readings_->query_all();
            Ed_nameClick();
            Ed_versionClick();
        });
    };
    hooks.info = [this](const QString& text) { info(text); };
    hooks.labels = device_labels();
    // Without a settings holder the labels are null, and save_label then stays empty with them.
    if (hooks.labels)
        hooks.save_label = [this](uint8_t address, const std::string& label) { return save_device_label(address, label); };
    // The constructor already holds the polling and starts its own, so the hooks must be complete
    // by now.
    obzor_ = new TFobzor(line, std::move(hooks));
    obzor_->show();
}
