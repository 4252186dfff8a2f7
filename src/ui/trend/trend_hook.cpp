#include "trend/trend_hook.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QWindow>

#include "main_window/TFglav.h"
#include "desktop/help_viewer.h"
#include "trend/trend_view.h"

TrendHook::TrendHook(TFglav& glav) : glav_(glav), view_(std::make_unique<TrendView>()) {
    view_->set_labels(glav_.device_labels());
    glav_.set_query_outcome_listener([this](bool ok) {
        if (ok)
            view_->add_sample(TrendSample::of(glav_.device(), glav_.link_settings().sysnum, glav_.link_settings().baud));
        else
            view_->add_failure();
    });

    // A name is read from the device at the address being talked to; the
    // box keeps its text when a read fails, so only a new text names a device.
    QObject::connect(glav_.Ed_name, &QLineEdit::textChanged, view_.get(), [this](const QString& name) {
        view_->set_device_name(glav_.link_settings().sysnum, name);
    });

    action_ = new QAction(glav_.style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("тренд"), &glav_);
    action_->setObjectName(QStringLiteral("N_trend"));
    glav_.ToolBar1->insertAction(glav_.ToolButton13, action_);
    for (QObject* owner : glav_.N_calibr->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(owner)) menu->addAction(action_);
    QObject::connect(action_, &QAction::triggered, view_.get(), [this] { open(); });
}

TrendHook::~TrendHook() { glav_.set_query_outcome_listener({}); }

void TrendHook::open() {
    // Marked before it shows: the focus it takes must not deactivate the main window.
    view_->winId();
    if (QWindow* window = view_->windowHandle()) window->setProperty(kStandsApartProperty, true);
    view_->show();
    view_->raise();
    view_->activateWindow();
}
