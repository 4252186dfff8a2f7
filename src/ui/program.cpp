#include "program.h"

#include <QCoreApplication>

#include "UMSetup/TFMsetup.h"
#include "U_about/TFabout.h"
#include "U_help/TFhelp.h"
#include "U_help/help_file.h"
#include "U_main/TFglav.h"
#include "U_message/TFmsg.h"
#include "U_obCOM/TFcomdcb.h"
#include "platform/settings_location.h"
#include "trend/trend_hook.h"

Program::Program(ProgramOptions options) {
    IMessageBox& messages = options.messages ? *options.messages : message_boxes_;
    if (!options.help) help_window_ = std::make_unique<TFhelp>();
    IHelpViewer& help = options.help ? *options.help : *help_window_;
    ISleep& sleep = options.sleep ? *options.sleep : sleep_;
    const QString settings_path = options.settings_path.isEmpty() ? settings_file_path() : options.settings_path;

    const QString program_dir =
        options.program_dir.isEmpty() ? QCoreApplication::applicationDirPath() : options.program_dir;

    const QStringList help_data_folders =
        options.help_data_folders ? *options.help_data_folders : installed_help_folders(program_dir);

    glav_ = std::make_unique<TFglav>(TFglav::Services{sleep, guard_, messages, help, program_dir, help_data_folders});
    message_boxes_.set_parent(glav_.get());
    about_ = std::make_unique<TFabout>();
    port_properties_ = std::make_unique<PosixPortProperties>(glav_->serial_port());
    comdcb_ = std::make_unique<TFcomdcb>(glav_->link(), *port_properties_, glav_.get());
    msetup_ = std::make_unique<TFMsetup>(*glav_, settings_path, messages);
    glav_->use_port_paths(options.port_paths ? *options.port_paths : msetup_->port_paths());
    msg_ = std::make_unique<TFmsg>();
    glav_->attach(about_.get(), comdcb_.get(), msetup_.get(), msg_.get());
    trend_ = std::make_unique<TrendHook>(*glav_);
}

// The windows go in the reverse order of their creation.
Program::~Program() = default;

void Program::show() {
    glav_->show();
    glav_->activateWindow();  // the focus, where no window manager gives it
}
