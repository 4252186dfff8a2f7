/*
 * Puts two actions on the main window that lead to the same handler, which builds the overview
 * window's line and callbacks from the window context. The actions are children of the main
 * window, which deletes them. The callbacks run later than open() and refer to the places and to
 * this hook, so both must outlive the overview window.
 */
#include "overview/overview_hook.h"

#include <QAction>

#include "desktop/busy_input_guard.h"
#include "overview/TFobzor.h"
#include "shared/packet_monitor.h"
#include "shared/window_context.h"
#include "widgets/toolbar_icons.h"

OverviewHook::OverviewHook(WindowContext& ctx) : ctx_(ctx) {
    IWindowPlaces& places = ctx_.places;
    QWidget& owner = places.main_window();
    N_obzor_ = new QAction(QStringLiteral("обзор линии"), &owner);
    N_obzor_->setObjectName(QStringLiteral("N_obzor"));
    places.add_menu_entry(*N_obzor_, IWindowPlaces::Menu::file);
    ToolButton_obzor_ = new QAction(overview_icon(), QStringLiteral("обзор"), &owner);
    ToolButton_obzor_->setObjectName(QStringLiteral("ToolButton_obzor"));
    ToolButton_obzor_->setToolTip(QStringLiteral("обзор линии"));
    ToolButton_obzor_->setStatusTip(QStringLiteral("обзор линии"));
    places.add_tool_button(*ToolButton_obzor_, true);
    for (QAction* a : {N_obzor_, ToolButton_obzor_}) QObject::connect(a, &QAction::triggered, &owner, [this] { open(); });
}

TFobzor* OverviewHook::window() const { return window_.data(); }

void OverviewHook::open() {
    // The QPointer reads null again once the window is destroyed, which is what lets the overview
    // be opened a second time.
    if (window_ || ctx_.guard.busy()) return;
    IWindowPlaces& places = ctx_.places;
    OverviewLine line{ctx_.core, ctx_.adr_scor, ctx_.run_exclusive, ctx_.monitor};
    OverviewHooks hooks;
    hooks.main_window = &places.main_window();
    hooks.polling_second_ms = places.polling_second_ms();
    hooks.hold_polling = [&places] { return places.hold_polling(); };
    hooks.resume_polling = [&places] { places.resume_polling(); };
    hooks.make_current = [&places](uint8_t address, uint32_t baud) { places.make_current(address, baud); };
    hooks.info = [this](const QString& text) { ctx_.monitor.info(text); };
    hooks.labels = places.device_labels();
    // Without labels save_label stays empty, and the model then refuses to edit the name cell.
    if (hooks.labels)
        hooks.save_label = [&places](uint8_t address, const std::string& label) {
            return places.save_device_label(address, label);
        };
    window_ = new TFobzor(line, std::move(hooks));
    window_->show();
}
