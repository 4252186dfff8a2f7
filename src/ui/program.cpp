#include "program.h"

#include <QCoreApplication>

#include "UMSetup/TFMsetup.h"
#include "U_about/TFabout.h"
#include "U_main/TFglav.h"
#include "U_message/TFmsg.h"
#include "U_obCOM/TFcomdcb.h"
#include "platform/help_location.h"
#include "platform/settings_location.h"

Program::Program(ProgramOptions options) {
    IMessageBox& messages = options.messages ? *options.messages : message_boxes_;
    IHelpViewer& help = options.help ? *options.help : desktop_help_;
    const QString settings_path = options.settings_path.isEmpty() ? settings_file_path() : options.settings_path;

    const QString program_dir = options.program_dir.isEmpty()
                                    ? help_folder(QCoreApplication::applicationDirPath(), QStringLiteral("torem.hlp"))
                                    : options.program_dir;

    glav_ = std::make_unique<TFglav>(TFglav::Services{sleep_, guard_, messages, help, program_dir});
    message_boxes_.set_parent(glav_.get());
    about_ = std::make_unique<TFabout>();
    comdcb_ = std::make_unique<TFcomdcb>();
    msetup_ = std::make_unique<TFMsetup>(*glav_, settings_path, messages);
    glav_->use_port_paths(options.port_paths ? *options.port_paths : msetup_->port_paths());
    msg_ = std::make_unique<TFmsg>();
    glav_->attach(about_.get(), comdcb_.get(), msetup_.get(), msg_.get());
}

// The windows go in the reverse order of their creation.
Program::~Program() = default;

void Program::show() {
    glav_->show();
    glav_->activateWindow();  // the focus, where no window manager gives it
}
