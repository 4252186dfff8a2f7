#pragma once
#include <QString>
#include <memory>
#include <optional>

#include "link/serial_port.h"
#include "platform/busy_input_guard.h"
#include "platform/help_viewer.h"
#include "platform/qt_message_box.h"
#include "platform/qt_sleep.h"

class TFglav;
class TFabout;
class TFcomdcb;
class TFMsetup;
class TFmsg;

// What a run may be given instead of the real services; tests use it.
struct ProgramOptions {
    IMessageBox* messages = nullptr;       // default: message boxes
    IHelpViewer* help = nullptr;           // default: the desktop's viewer
    std::optional<PortPaths> port_paths;   // default: the settings file's "порты"
    QString settings_path;                 // default: the per-user config directory
    QString program_dir;                   // default: where the help file lies (help_folder)
};

// The program's five windows, created once each in their order and living
// for the whole run, with the platform services they share.
class Program {
public:
    explicit Program(ProgramOptions options = {});
    ~Program();

    // Shows the main window; its first activation follows on the event loop.
    void show();

    TFglav& glav() { return *glav_; }
    TFabout& about() { return *about_; }
    TFcomdcb& comdcb() { return *comdcb_; }
    TFMsetup& msetup() { return *msetup_; }
    TFmsg& msg() { return *msg_; }
    BusyInputGuard& guard() { return guard_; }

private:
    QtSleep sleep_;
    BusyInputGuard guard_;
    QtMessageBox message_boxes_;
    DesktopHelpViewer desktop_help_;

    std::unique_ptr<TFglav> glav_;
    std::unique_ptr<TFabout> about_;
    std::unique_ptr<TFcomdcb> comdcb_;
    std::unique_ptr<TFMsetup> msetup_;
    std::unique_ptr<TFmsg> msg_;
};
