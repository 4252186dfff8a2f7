// What the main window offers the windows hung on it: places for their
// entries, what it tells as it goes, its polling held, a device made current.
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include "main_window/TFglav.h"
#include "overview/overview_hook.h"
#include "pages/polling_cycle.h"
#include "pages/readings_controller.h"

TFobzor* TFglav::obzor() const { return overview_->window(); }

void TFglav::add_menu_entry(QAction& entry, Menu menu) {
    if (menu == Menu::file) {
        if (auto* file = qobject_cast<QMenu*>(N_close1->parent())) file->insertAction(N_close1, &entry);
    } else if (auto* pages = qobject_cast<QMenu*>(N_calibr->parent())) {
        pages->addAction(&entry);
    }
}

void TFglav::add_tool_button(QAction& button, bool separator_after) {
    ToolBar1->insertAction(ToolButton13, &button);
    if (separator_after) ToolBar1->insertSeparator(ToolButton13);
}

void TFglav::set_device_name_listener(std::function<void(const QString& name)> listener) {
    device_name_listener_ = std::move(listener);
}

bool TFglav::hold_polling() {
    const bool was_running = polling_->timer()->isActive();
    polling_->stop();
    return was_running;
}

void TFglav::resume_polling() { polling_->timer()->start(); }

// As a search leaves a device it found: sysnum and baud, the port at that
// speed, the status bar; then the readings page reads it.
void TFglav::make_current(uint8_t address, uint32_t baud) {
    core_.settings.sysnum = address;
    core_.settings.baud = baud;
    show_link_state();
    show_page(0);
    run_exclusive([this] {
        const TLinkSettings& s = core_.settings;
        core_.link.init_com_port_new(s.Com_port, s.baud, s.parity, s.stopbit, s.bytesize);
        show_link_summary();
        ListBox1->show();
        readings_->query_all();
        Ed_nameClick();
        Ed_versionClick();
    });
}
