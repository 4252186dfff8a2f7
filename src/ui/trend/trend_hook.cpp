#include "trend/trend_hook.h"

#include <QAction>
#include <QStyle>
#include <QWindow>

#include "shared/window_context.h"
#include "desktop/help_viewer.h"
#include "trend/trend_view.h"

TrendHook::TrendHook(WindowContext& ctx) : ctx_(ctx), view_(std::make_unique<TrendView>()) {
    IWindowPlaces& places = ctx_.places;
    view_->set_labels(places.device_labels());
    places.set_query_outcome_listener([this](bool ok) {
        if (ok)
            view_->add_sample(TrendSample::of(ctx_.core.dev, ctx_.device(), ctx_.core.settings.baud));
        else
            view_->add_failure();
    });

    // A name is read from the device at the address being talked to; the
    // box keeps its text when a read fails, so only a new text names a device.
    places.set_device_name_listener([this](const QString& name) { view_->set_device_name(ctx_.device(), name); });

    QWidget& owner = places.main_window();
    action_ = new QAction(owner.style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("тренд"), &owner);
    action_->setObjectName(QStringLiteral("N_trend"));
    places.add_tool_button(*action_, false);
    places.add_menu_entry(*action_, IWindowPlaces::Menu::pages);
    QObject::connect(action_, &QAction::triggered, view_.get(), [this] { open(); });
}

TrendHook::~TrendHook() {
    ctx_.places.set_query_outcome_listener({});
    ctx_.places.set_device_name_listener({});
}

void TrendHook::open() {
    // Marked before it shows: the focus it takes must not deactivate the main window.
    view_->winId();
    if (QWindow* window = view_->windowHandle()) window->setProperty(kStandsApartProperty, true);
    view_->show();
    view_->raise();
    view_->activateWindow();
}
