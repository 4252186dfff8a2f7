#pragma once
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "main_window/help_opening.h"
#include "shared/window_context.h"
#include "link/port_properties.h"
#include "protocol/core.h"
#include "settings/settings_file.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolBar;
class QWindow;

class BusyInputGuard;
class CalibrationController;
class DeviceExchange;
class DeviceSearches;
class FirstPaint;
class IHelpViewer;
class LineArbiter;
class PacketMonitor;
class ParametersController;
class PollingCycle;
class ReadingsController;
class TCalibrationPage;
class TFMsetup;
class TFabout;
class TFcomdcb;
class TFmsg;
class TFobzor;
class OverviewHook;
class LineHealthWindow;
class TParametersPage;
class TReadingsPage;
class UpDown;

// The main window: the link settings of the PC side, the pages, the packet
// monitor and the information list. It owns the one Core (TLinkSettings,
// TDeviceState, the exchange buffers, the serial link and the master) on the
// port the program gives it, and hands the pages' controllers, the polling
// cycle and the searches a WindowContext over it.
class TFglav : public QMainWindow, public ILinkSelections, public IWindowPlaces {
    Q_OBJECT
public:
    // What the window is given by the program.
    struct Services {
        ISleep& sleep;
        BusyInputGuard& guard;  // also the key query
        IMessageBox& messages;
        IHelpViewer& help;
        ISerialPort& port;                // the link's port, chosen by the program
        IPortProperties& port_properties;  // what the system reports about it
        QString program_dir;  // where the help file lies: beside the executable
        QStringList help_data_folders = {};  // where else it lies once installed
        IKeyQuery* keys = nullptr;  // the searches' key query; default: the guard
        const StopSignal* stop = nullptr;  // set when the program is to end: nothing is sent after it
        IClock* clock = nullptr;  // what reply times are measured by; default: the steady clock
    };

    explicit TFglav(Services services);
    ~TFglav() override;

    // The other windows of the program, once they exist.
    void attach(TFabout* about, TFcomdcb* comdcb, TFMsetup* msetup, TFmsg* msg);
    // The device paths behind "COM1" and "COM2"; taken before the first set-up.
    void use_port_paths(const PortPaths& paths);

    // Drop-down selections made by loading the settings; no change handling.
    void select_port(int index) override;
    void select_speed(int index) override;
    void select_parity(int index) override;
    void select_stopbit(int index) override;

    // Packet monitor and information list.
    void show_packets();
    void info(const QString& text);

    Core& core() { return core_; }
    TLinkSettings& link_settings() { return core_.settings; }
    TDeviceState& device() { return core_.dev; }
    TExchange& exchange() { return core_.ex; }
    AdrScor& adr_scor() { return adr_scor_; }
    SerialLink& link() { return core_.link; }
    ModbusMaster& master() { return core_.master; }
    // What the pages, the polling cycle and the searches share.
    WindowContext& context() { return *context_; }
    bool periodic_mode() const;
    bool polling_on() const;
    // The places the windows hung on this one use (window_places.cpp).
    QWidget& main_window() override { return *this; }
    void add_menu_entry(QAction& entry, Menu menu) override;
    void add_tool_button(QAction& button, bool separator_after) override;
    void set_device_name_listener(std::function<void(const QString& name)> listener) override;
    bool hold_polling() override;
    void resume_polling() override;
    void make_current(uint8_t address, uint32_t baud) override;
    const QString& help_file() const { return help_.help_file(); }
    // How long a second of the polling period lasts on the timer; tests
    // shorten it so that polling runs in milliseconds.
    void set_polling_second_ms(int ms);
    int polling_second_ms() const override;
    // Activations run so far; each one has finished when this counts it.
    int activation_count() const { return activation_count_; }

    // Handlers reachable from the menu, the toolbar and the controls.
    void BinitportClick();
    void N_spravkaClick() { help_.N_spravkaClick(); }
    void N_aboutClick();
    void help_at_focus();  // F1
    void query_all();

    // Port inspection window (port_window.cpp)
    void N_obCOMClick();
    // What the system reports about the link's port.
    IPortProperties& port_properties() { return port_properties_; }
    // Field kit: told after each full query whose every exchange succeeded
    // (the readings go to the CSV file).
    void set_full_query_listener(std::function<void()> listener);
    // Trend: told after each full query whether every exchange succeeded,
    // and of a failure when a polling tick's or the activation's address
    // read fails.
    void set_query_outcome_listener(std::function<void(bool ok)> listener) override;

    // Left column
    QLabel* L_comp = nullptr;
    QLabel* Lport = nullptr;
    QComboBox* CBport = nullptr;
    QLabel* Lscor = nullptr;
    QComboBox* CBscor = nullptr;
    QLabel* Lparity = nullptr;
    QComboBox* CBparity = nullptr;
    QLabel* Lstopbit = nullptr;
    QComboBox* CBstopbit = nullptr;
    QPushButton* Binitport = nullptr;
    QListWidget* LB_initport = nullptr;
    QLabel* L_pribor = nullptr;
    QLabel* Lsysnum = nullptr;
    QLineEdit* Esysnum = nullptr;
    UpDown* UpDown_adr = nullptr;
    QLineEdit* Ecur_sysnum = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* CBtime_opros = nullptr;
    // Top row
    QLineEdit* Ed_name = nullptr;
    QLineEdit* Ed_version = nullptr;
    QLineEdit* Edit_cur_date = nullptr;
    QLineEdit* Edit_cur_time = nullptr;
    // Pages
    QTabWidget* PageControl1 = nullptr;
    TReadingsPage* TabSheet1 = nullptr;
    TParametersPage* TabSheet2 = nullptr;
    TCalibrationPage* TabSheet3 = nullptr;
    // Packet monitor and information list
    QLabel* Ltuda = nullptr;
    QListWidget* LBtuda = nullptr;
    QLabel* Lsuda = nullptr;
    QListWidget* LBsuda = nullptr;
    QListWidget* ListBox1 = nullptr;
    // Status bar panels 0..5
    std::array<QLabel*, 6> StatusBar1{};
    // Toolbar and menu
    QToolBar* ToolBar1 = nullptr;
    QAction* ToolButton1 = nullptr;
    QAction* ToolButton2 = nullptr;
    QAction* ToolButton9 = nullptr;
    QAction* ToolButton10 = nullptr;
    QAction* ToolButton11 = nullptr;
    QAction* ToolButton13 = nullptr;
    QAction* ToolButton14 = nullptr;
    QAction* N_poisk_pribor = nullptr;
    QAction* N_poisk_num = nullptr;
    QAction* N_poisk_scor = nullptr;
    QAction* N_yes_otvet = nullptr;
    QAction* N_close1 = nullptr;
    QAction* N_pokazania = nullptr;
    QAction* N_params = nullptr;
    QAction* N_calibr = nullptr;
    QAction* N_spravka = nullptr;
    QAction* N_about = nullptr;
    QAction* N_prsv = nullptr;
    QAction* N_obCOM = nullptr;
    QAction* N_klava = nullptr;
    QAction* N_close = nullptr;
    // The user's names for the devices (device_labels_hook.cpp): null until
    // the settings holder is attached.
    const DeviceLabels* device_labels() const override;
    // Names the device and shows the new name where it is shown; false when
    // the settings file could not be written.
    bool save_device_label(uint8_t address, const std::string& label) override;
    // The caption, after the current device's name when it has one.
    void show_title();

    // Line overview: the menu entry, its toolbar button (both made by its
    // hook) and the window while it is open.
    QAction* N_obzor = nullptr;
    QAction* ToolButton_obzor = nullptr;
    TFobzor* obzor() const;
    // "связь" (line_health_hook.cpp): the menu entry and its window, made at the first use.
    QAction* N_svyaz = nullptr;
    LineHealthWindow* svyaz() const;
    // Timers
    QTimer* Timer_system = nullptr;
    QTimer* Timer_opros = nullptr;

signals:
    void activated();  // an activation sequence has finished
    void closed();     // the window has closed; the program ends

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Building the window (TFglav_layout.cpp)
    void build_left_column(QWidget* parent, class QVBoxLayout* column);
    void build_top_row(class QHBoxLayout* row);
    void build_toolbar_and_menu();
    void connect_handlers();

    void FormCreate();
    void FormActivate();
    void FormDeactivate();
    void FormClose();

    // Activation follows the input focus between the program's windows.
    void focus_window_changed(QWindow* now);
    bool is_other_nonmodal_window(const QWindow* window) const;
    void request_activation();

    // A handler that talks to the device runs alone, through the arbiter.
    void run_exclusive(const std::function<void()>& body);

    // Link controls
    void CBportChange(int index);
    void CBscorChange(int index);
    void CBparityChange(int index);
    void CBstopbitChange(int index);
    void UpDown_adrChangingEx(int new_position);
    void EsysnumChange();
    void write_init_list();
    void show_link_summary();
    void show_link_state();

    void Timer_systemTimer();
    void show_page(int index);
    void page_changed(int index);

    // Readings shown outside the pages
    void Ed_nameClick();
    void Ed_versionClick();
    void show_device_text(const std::optional<std::string>& text, QLineEdit* box);
    // The readings page's groups, and the name and version in the top row.
    struct ActivationView;

    // The monitor, the exchange helper and the context, then the pages'
    // controllers, the polling cycle and the searches over them.
    void build_controllers();

    std::unique_ptr<OverviewHook> overview_;
    std::function<void(const QString& name)> device_name_listener_;

    // "связь" (line_health_hook.cpp)
    void add_line_health();
    void N_svyazClick();
    QPointer<LineHealthWindow> svyaz_;

    ISleep& sleep_;
    BusyInputGuard& guard_;
    IKeyQuery& keys_;
    IMessageBox& messages_;
    HelpOpening help_;
    IPortProperties& port_properties_;

    // State: one instance each for the whole run.
    Core core_;
    TLinkSettings& settings_ = core_.settings;
    TDeviceState& dev_ = core_.dev;
    TExchange& ex_ = core_.ex;
    AdrScor adr_scor_{};
    LineArbiter* arbiter_ = nullptr;  // the window's own child
    std::unique_ptr<PacketMonitor> monitor_;
    std::unique_ptr<DeviceExchange> exchange_;
    std::unique_ptr<WindowContext> context_;
    std::unique_ptr<ReadingsController> readings_;
    std::unique_ptr<ParametersController> parameters_;
    std::unique_ptr<CalibrationController> calibration_;
    std::unique_ptr<PollingCycle> polling_;
    std::unique_ptr<DeviceSearches> searches_;

    TFabout* about_ = nullptr;
    TFcomdcb* comdcb_ = nullptr;
    TFMsetup* msetup_ = nullptr;
    TFmsg* msg_ = nullptr;

    int shown_page_ = 0;

    FirstPaint* first_paint_ = nullptr;  // the window's own child

    bool first_shown_ = false;
    bool activation_requested_ = false;
    bool activation_pending_ = false;
    int activation_count_ = 0;
    QPointer<QWindow> last_focus_;
};
