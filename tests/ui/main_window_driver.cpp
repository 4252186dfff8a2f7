#include "main_window_driver.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <stdexcept>
#include <string>

#include "main_window/TFglav.h"

namespace {

constexpr int kStatusPanels = 6;

}  // namespace

// The other windows are the main window's children too (the port window has
// its own "ListBox1"): only what sits in the main window itself counts, its
// menus included.
bool MainWindowDriver::in_this_window(const QObject* object) const {
    for (const QObject* o = object->parent(); o != nullptr && o != &window_; o = o->parent()) {
        const auto* widget = qobject_cast<const QWidget*>(o);
        if (widget && widget->isWindow() && !qobject_cast<const QMenu*>(widget)) return false;
    }
    return true;
}

template <typename T>
T& MainWindowDriver::named(const char* name) const {
    T* found = nullptr;
    for (T* candidate : window_.findChildren<T*>(QString::fromLatin1(name))) {
        if (!in_this_window(candidate)) continue;
        if (found) throw std::logic_error(std::string("two controls named ") + name);
        found = candidate;
    }
    if (!found) throw std::logic_error(std::string("no control named ") + name);
    return *found;
}

int MainWindowDriver::page() const { return named<QTabWidget>("PageControl1").currentIndex(); }

void MainWindowDriver::show_page(int index) const { named<QTabWidget>("PageControl1").setCurrentIndex(index); }

QListWidget& MainWindowDriver::info_list() const { return named<QListWidget>("ListBox1"); }

QStringList MainWindowDriver::info_lines() const {
    const QListWidget& list = info_list();
    QStringList lines;
    for (int i = 0; i < list.count(); ++i) lines << list.item(i)->text();
    return lines;
}

void MainWindowDriver::clear_info() const { info_list().clear(); }

QStringList MainWindowDriver::status() const {
    QStringList texts;
    for (int i = 0; i < kStatusPanels; ++i)
        texts << named<QLabel>(QStringLiteral("StatusBar1_panel%1").arg(i).toLatin1().constData()).text();
    return texts;
}

const TLinkSettings& MainWindowDriver::link() const { return window_.context().core.settings; }

void MainWindowDriver::set_address(uint8_t address) const { window_.context().core.settings.sysnum = address; }

AdrScor& MainWindowDriver::speed_memory() const { return window_.context().adr_scor; }

QTimer& MainWindowDriver::polling_timer() const { return named<QTimer>("Timer_opros"); }

QAction& MainWindowDriver::action(const char* name) const { return named<QAction>(name); }

void MainWindowDriver::trigger(const char* name) const { action(name).trigger(); }

void MainWindowDriver::click(const char* name) const {
    QTest::mouseClick(&named<QAbstractButton>(name), Qt::LeftButton);
}
