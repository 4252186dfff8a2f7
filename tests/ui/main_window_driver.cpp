/*
 * Lets a widget test read and work the main window, finding controls by their object names and
 * taking link settings, speed memory and polling state from the window itself. Nothing is kept
 * between calls: the texts returned are snapshots, while the references lead to the live objects.
 * Clicks, triggers and page changes go through the widgets and actions, whereas an address or a
 * remembered speed is written straight into the tool's state.
 */
#include "main_window_driver.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "main_window/TFglav.h"

namespace {

constexpr int kStatusPanels = 6;

}  // namespace

// The other windows are the main window's children too (the port window has
// its own "ListBox1"): only what sits in the main window itself counts, its
// menus included.
bool MainWindowDriver::in_this_window(const QObject* object) const {
    // The walk starts at the parent and ends at the main window. A list inside the port window
    // meets that window on the way and is turned down. A menu is a window to Qt as well, so
    // without the exception its actions would be lost.
    for (const QObject* o = object->parent(); o != nullptr && o != &window_; o = o->parent()) {
        const auto* widget = qobject_cast<const QWidget*>(o);
        if (widget && widget->isWindow() && !qobject_cast<const QMenu*>(widget)) return false;
    }
    return true;
}

QWidget& MainWindowDriver::root() const { return window_; }

int MainWindowDriver::page() const { return control<QTabWidget>("PageControl1").currentIndex(); }

void MainWindowDriver::show_page(int index) const { control<QTabWidget>("PageControl1").setCurrentIndex(index); }

QListWidget& MainWindowDriver::info_list() const { return control<QListWidget>("ListBox1"); }

QStringList MainWindowDriver::info_lines() const {
    const QListWidget& list = info_list();
    QStringList lines;
    for (int i = 0; i < list.count(); ++i) lines << list.item(i)->text();
    return lines;
}

void MainWindowDriver::clear_info() const { info_list().clear(); }

QStringList MainWindowDriver::status() const {
    QStringList texts;
    // Panels are named from 0 to 5, so the index in the returned list is the panel's number.
    for (int i = 0; i < kStatusPanels; ++i)
        texts << control<QLabel>(QStringLiteral("StatusBar1_panel%1").arg(i).toLatin1().constData()).text();
    return texts;
}

// These are the texts on display, which can differ from link(): a typed but not yet stepped
// address shows here only. The values must stand in the order of LeftColumn's fields.
MainWindowDriver::LeftColumn MainWindowDriver::left_column() const {
    const auto entry = [this](const char* name) { return control<QComboBox>(name).currentText(); };
    return {entry("CBport"),   entry("CBscor"), entry("CBparity"), entry("CBstopbit"), control<QLineEdit>("Esysnum").text(),
            entry("CBtime_opros")};
}

// A caller that wants to compare before and after must copy the settings, since the reference
// follows later changes.
const TLinkSettings& MainWindowDriver::link() const { return window_.context().core.settings; }

// Sets the address without a range check and without touching the address edit.
void MainWindowDriver::set_address(uint8_t address) const { window_.context().core.settings.sysnum = address; }

AdrScor& MainWindowDriver::speed_memory() const { return window_.context().adr_scor; }

bool MainWindowDriver::periodic_mode() const { return window_.periodic_mode(); }

bool MainWindowDriver::polling_on() const { return window_.polling_on(); }

QTimer& MainWindowDriver::polling_timer() const { return control<QTimer>("Timer_opros"); }

QAction& MainWindowDriver::action(const char* name) const { return control<QAction>(name); }

// The slots run before this returns, and a disabled action does nothing.
void MainWindowDriver::trigger(const char* name) const { action(name).trigger(); }

void MainWindowDriver::click(const char* name) const {
    QTest::mouseClick(&control<QAbstractButton>(name), Qt::LeftButton);
}

