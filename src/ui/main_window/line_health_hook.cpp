// "связь" on the main window: its entry in the menu "файл", before "выход",
// and the window it opens over the core's health counters.
#include <QAction>
#include <QMenu>
#include <QWindow>

#include "desktop/help_viewer.h"
#include "line_health/line_health_window.h"
#include "main_window/TFglav.h"

void TFglav::add_line_health() {
    N_svyaz = new QAction(QStringLiteral("связь"), this);
    N_svyaz->setObjectName(QStringLiteral("N_svyaz"));
    if (auto* file = qobject_cast<QMenu*>(N_close1->parent())) file->insertAction(N_close1, N_svyaz);
    connect(N_svyaz, &QAction::triggered, this, &TFglav::N_svyazClick);
}

LineHealthWindow* TFglav::svyaz() const { return svyaz_.data(); }

void TFglav::N_svyazClick() {
    if (!svyaz_) {
        // The device worked with: the address and speed of the PC side.
        svyaz_ = new LineHealthWindow(
            this, core_.health,
            [this] { return LineHealthWindow::Current{core_.settings.sysnum, core_.settings.baud}; },
            [this] { return core_.link.now_us(); });
        // It only looks at the counters: going to it and back is no
        // deactivation and activation of the main window.
        svyaz_->winId();
        if (QWindow* window = svyaz_->windowHandle()) window->setProperty(kStandsApartProperty, true);
    }
    svyaz_->show();
    svyaz_->raise();
    svyaz_->activateWindow();
}
