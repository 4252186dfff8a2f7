#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "link/port_for_name.h"
#include "link/serial_port.h"
#include "link/stop_signal.h"
#include "desktop/busy_input_guard.h"
#include "desktop/help_viewer.h"
#include "desktop/qt_message_box.h"
#include "desktop/qt_russian.h"
#include "desktop/qt_sleep.h"
#include "desktop/termination_keys.h"

class TFglav;
class TFabout;
class TFcomdcb;
class TFMsetup;
class TFmsg;
class TFhelp;
class TrendHook;

// What a run may be given instead of the real services; tests use it.
struct ProgramOptions {
    IMessageBox* messages = nullptr;       // default: message boxes
    ISleep* sleep = nullptr;               // default: the real millisecond sleep
    IHelpViewer* help = nullptr;           // default: the program's help window
    std::optional<PortPaths> port_paths;   // default: the settings file's "порты"
    QString settings_path;                 // default: the per-user config directory
    QString program_dir;                   // default: the executable's directory (help file)
    std::optional<QStringList> help_data_folders;  // default: the installed data folders
    // The link's port and what the system reports about it; default: a port
    // that takes the kind each name asks for (a device, rfc2217://, socket://).
    // Given together (a fake port for tests).
    ISerialPort* port = nullptr;
    IPortProperties* port_properties = nullptr;
    IClock* clock = nullptr;  // what reply times are measured by; default: the steady clock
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
    TrendHook& trend() { return *trend_; }

    // Closing on a termination signal: no request is sent any more (the
    // action under way ends where it stands), a running search ends as X
    // ends it, and messages go to stderr instead of boxes nobody would answer.
    void prepare_closing_on_signal();
    // What a signal handler sets at once, before the event loop sees the signal.
    StopSignal& stop_signal() { return stop_; }

private:
    StopSignal stop_;  // before the port and the windows, which look at it
    QtRussian russian_;  // before the windows, whose standard buttons take Qt's texts
    QtSleep sleep_;
    BusyInputGuard guard_;
    TerminationKeys keys_{guard_};
    QtMessageBox message_boxes_;
    std::unique_ptr<PortForName> own_port_;  // when no other port is given; outlives the windows
    std::unique_ptr<TFhelp> help_window_;  // when no other viewer is given

    std::unique_ptr<TFglav> glav_;
    std::unique_ptr<TFabout> about_;
    std::unique_ptr<TFcomdcb> comdcb_;
    std::unique_ptr<TFMsetup> msetup_;
    std::unique_ptr<TFmsg> msg_;
    std::unique_ptr<TrendHook> trend_;  // the trend window, wired to the main window
};
