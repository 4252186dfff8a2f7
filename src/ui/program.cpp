/*
 * Puts the program together: picks each service from the options or falls back on its own, creates
 * the main window with them, then the other windows around it, and connects them. The order in the
 * constructor matters, since later objects take references to earlier ones. Afterwards the program
 * is only shown, or prepared for closing on a signal.
 */
#include "program.h"

#include <QAction>
#include <QApplication>

#include "settings_holder/TFMsetup.h"
#include "about_box/TFabout.h"
#include "help_window/TFhelp.h"
#include "help_window/help_file.h"
#include "main_window/TFglav.h"
#include "wait_window/TFmsg.h"
#include "port_window/TFcomdcb.h"
#include "desktop/program_icon.h"
#include "desktop/settings_location.h"
#include "trend/trend_hook.h"
#include "widgets/toolbar_icons.h"

Program::Program(ProgramOptions options) {
    QApplication::setWindowIcon(program_icon());  // every window of the program
    IMessageBox& messages = options.messages ? *options.messages : message_boxes_;
    if (!options.help) help_window_ = std::make_unique<TFhelp>();
    IHelpViewer& help = options.help ? *options.help : *help_window_;
    ISleep& sleep = options.sleep ? *options.sleep : sleep_;
    const QString settings_path = options.settings_path.isEmpty() ? settings_file_path() : options.settings_path;

    const QString program_dir =
        options.program_dir.isEmpty() ? QCoreApplication::applicationDirPath() : options.program_dir;

    // Presence decides here, not emptiness: an empty list that was given is used as it is. The
    // default follows program_dir, so giving another directory moves these folders too.
    const QStringList help_data_folders =
        options.help_data_folders ? *options.help_data_folders : installed_help_folders(program_dir);

    // Both or neither: if only one of the two is given, it is ignored and the program's own port
    // serves for both.
    const bool port_given = options.port && options.port_properties;
    if (!port_given) own_port_ = std::make_unique<PortForName>(&stop_);
    ISerialPort& port = port_given ? *options.port : *own_port_;
    IPortProperties& port_properties = port_given ? *options.port_properties : own_port_->properties();

    glav_ = std::make_unique<TFglav>(
        TFglav::Services{sleep, guard_, messages, help, port, port_properties, program_dir, help_data_folders, &keys_,
                         &stop_, options.clock});
    // The message boxes were handed to the main window before it existed, so they can get their
    // parent only now. The notice sink and the help window wait for glav_ for the same reason.
    message_boxes_.set_parent(glav_.get());
    // What a gateway reports (its address and the system's error, or that it
    // fixes the line settings) goes to the information list.
    if (own_port_) own_port_->set_notice_sink([this](const std::string& text) { glav_->info(QString::fromStdString(text)); });
    if (help_window_) help_window_->set_main_window(glav_.get());
    about_ = std::make_unique<TFabout>();
    comdcb_ = std::make_unique<TFcomdcb>(glav_->link(), glav_->port_properties(), glav_.get());
    // Must precede use_port_paths, which takes the paths from this window unless the options give
    // them.
    msetup_ = std::make_unique<TFMsetup>(*glav_, settings_path, messages);
    glav_->use_port_paths(options.port_paths ? *options.port_paths : msetup_->port_paths());
    msg_ = std::make_unique<TFmsg>();
    glav_->attach(about_.get(), comdcb_.get(), msetup_.get(), msg_.get());
    trend_ = std::make_unique<TrendHook>(glav_->context());
    trend_->action()->setIcon(trend_icon());  // its own, apart from the overview's
}

// The windows go in the reverse order of their creation.
Program::~Program() = default;

void Program::prepare_closing_on_signal() {
    // The main window, and the program's own port if there is one, hold a pointer to this same
    // object, so they need no further call.
    stop_.request();
    keys_.terminate();
    message_boxes_.report_on_stderr();
}

void Program::show() {
    glav_->show();
    glav_->activateWindow();  // the focus, where no window manager gives it
}
