#pragma once
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "link/exchange_buffers.h"
#include "link/link_settings.h"
#include "link/platform.h"
#include "link/posix_serial_port.h"
#include "link/serial_link.h"
#include "protocol/device_state.h"
#include "protocol/modbus_master.h"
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
class IHelpViewer;
class TCalibrationPage;
class TFMsetup;
class TFabout;
class TFcomdcb;
class TFmsg;
class TFobzor;
class TParametersPage;
class TReadingsPage;
class UpDown;
struct SingleValue;

// The speed code at which each address 1..247 last answered, 0 for none;
// index 0 is unused. Never saved.
using AdrScor = std::array<uint8_t, 248>;

// The main window: the link settings of the PC side, the pages, the packet
// monitor and the information list. It owns the one TLinkSettings,
// TDeviceState and pair of exchange buffers, and the serial link over them.
class TFglav : public QMainWindow, public ILinkSelections {
    Q_OBJECT
public:
    // What the window is given by the program.
    struct Services {
        ISleep& sleep;
        BusyInputGuard& guard;  // also the key query
        IMessageBox& messages;
        IHelpViewer& help;
        QString program_dir;  // where the help file lies: beside the executable
        QStringList help_data_folders = {};  // where else it lies once installed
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

    TLinkSettings& link_settings() { return settings_; }
    TDeviceState& device() { return dev_; }
    TExchange& exchange() { return ex_; }
    AdrScor& adr_scor() { return adr_scor_; }
    SerialLink& link() { return *link_; }
    ModbusMaster& master() { return *master_; }
    bool periodic_mode() const { return periodic_mode_; }
    bool polling_on() const { return polling_on_; }
    const QString& help_file() const { return help_file_; }
    // How long a second of the polling period lasts on the timer; tests
    // shorten it so that polling runs in milliseconds.
    void set_polling_second_ms(int ms) { polling_second_ms_ = ms; }
    int polling_second_ms() const { return polling_second_ms_; }
    // Activations run so far; each one has finished when this counts it.
    int activation_count() const { return activation_count_; }

    // Handlers reachable from the menu, the toolbar and the controls.
    void BinitportClick();
    void N_spravkaClick();
    void N_aboutClick();
    void help_at_focus();  // F1
    void query_all();
    // The display registers: one request, shown in the monitor and checked.
    uint8_t read_display();

    // Port inspection window (port_window.cpp)
    void N_obCOMClick();
    // The link's port itself, for what the system reports about it.
    PosixSerialPort& serial_port() { return port_; }
    // Field kit: told after each full query whose every exchange succeeded
    // (the readings go to the CSV file).
    void set_full_query_listener(std::function<void()> listener) { full_query_listener_ = std::move(listener); }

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
    // Line overview (overview_hook.cpp): the menu entry, its toolbar button
    // and the window while it is open.
    QAction* N_obzor = nullptr;
    QAction* ToolButton_obzor = nullptr;
    TFobzor* obzor() const;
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
    void build_monitor(class QVBoxLayout* column);
    void build_status_bar();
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

    // A handler that talks to the device runs alone, with the user's input
    // held back; a request that comes meanwhile waits for it to end.
    void run_exclusive(const std::function<void()>& body);
    void run_deferred();

    // Link controls
    void CBportChange(int index);
    void CBscorChange(int index);
    void CBparityChange(int index);
    void CBstopbitChange(int index);
    void UpDown_adrChangingEx(int new_position);
    void EsysnumChange();
    void write_init_list();
    void show_link_summary();

    void Timer_systemTimer();
    void show_page(int index);
    void page_changed(int index);
    void open_help(int context);

    // Polling cycle (polling.cpp)
    void Timer_oprosTimer();
    void ToolButton1Click(bool down);
    void polling_button_routine();
    void start_polling();
    void stop_polling();
    void RGtyp_oprosClick(int index);
    void CBtime_oprosChange(int index);
    void BzaprosClick();
    void TabSheet1Show();
    void TabSheet1Hide();
    void set_opros_interval(int ms);
    void enable_opros();

    // Readings shown outside the pages
    void Ed_nameClick();
    void Ed_versionClick();
    void read_device_text(uint16_t first, uint16_t count, QLineEdit* box);

    // Readings page (readings.cpp)
    void connect_readings_page();
    // A handler set off by a change the program made runs inside the one in
    // progress; one set off by the user runs alone.
    void run_or_join(const std::function<void()>& body);
    void report_failure(uint8_t code);
    void show_switches();
    void show_indicator();
    void show_v_ind();
    void show_keys();
    void show_light_and_mode();
    void GB_CIClick();
    void STkluchK1K2Click();
    void STdinputsClick();
    void TrackBar_lightChange(int position);
    void RGv_indClick(int index);
    void read_single_value(const SingleValue& v);
    void LEresDblClick();
    void LEkol_stepDblClick();
    void LEpor_stepDblClick();
    void LEstepClick();
    void LEizmprocClick();
    void LEizmznachClick();
    void LEizm_impClick();
    void LE_procClick();
    void LE_teClick();
    void LE_procwClick();
    void LE_tewClick();
    void LEizmprocDblClick();
    void LEizmznachDblClick();

    // Parameters page (parameters.cpp)
    void connect_parameters_page();
    void TabSheet2Show();
    void show_pauses(unsigned code);
    void read_parameter(uint16_t start, const std::function<void()>& show_value);
    void B_read_resClick();
    void B_read_kolstepClick();
    void B_read_porstepClick();
    void Bread_scorClick();
    void Bread_parityClick();
    void Bread_stopbitClick();
    void Bread_sysnumClick();
    void SB_izmresClick();
    void SBint_write_sysnumClick();
    void CBust_resChange(int index);
    void Eust_kol_stepChange();
    void Eust_por_stepChange();
    void UpDown_kolstepChangingEx(int new_position);
    void UpDown_porstepChangingEx(int new_position);
    void CBint_scorChange(int index);
    void Eint_sysnumChange();
    void UpDown_int_adrChanging();
    void UpDown_int_adrChangingEx(int new_position);

    // Calibration page (calibration.cpp)
    void connect_calibration_page();
    void TabSheet3Show();
    void read_cal_enable();
    void SBizm_enableClick();
    void B_cal0_oldClick();
    void B_cal0_newClick();
    void SB_save_cal0Click();
    void B_cal100_oldClick();
    void B_cal100_newClick();
    void SB_save_cal100Click();
    // One half: 0 for 0 %, 1 for 100 %.
    void read_calibration_code(int half);
    void measure_calibration_count(int half);
    void save_calibration_code(int half);
    void show_cal_display();

    // Searches (searches.cpp)
    void N_poisk_priborClick();
    void N_poisk_numClick();
    void N_poisk_scorClick();
    void N_yes_otvetClick();
    void number_search();
    void speed_search();
    void device_search();
    void answer_check();
    void search_addresses(int mode);  // 1: number search, 0: device search
    void show_wait_window(const QString& text);
    void hide_wait_window();  // the main window's activation runs here
    void restart_polling_after_search();
    void set_search_panel(std::size_t panel, const QString& text);
    // Set while the focus comes back from the wait window that a search has
    // hidden: the search has run the activation for that return itself.
    bool search_ran_activation_ = false;

    // Line overview (overview_hook.cpp)
    void add_line_overview();
    void N_obzorClick();
    QPointer<TFobzor> obzor_;

    // Field kit
    std::function<void()> full_query_listener_;
    int failures_reported_ = 0;  // every failure the readings page reports


    // State: one instance each for the whole run.
    TLinkSettings settings_;
    TDeviceState dev_;
    TExchange ex_;
    AdrScor adr_scor_{};
    PosixSerialPort port_;
    std::unique_ptr<SerialLink> link_;
    std::unique_ptr<ModbusMaster> master_;

    ISleep& sleep_;
    BusyInputGuard& guard_;
    IMessageBox& messages_;
    IHelpViewer& help_;
    const QString program_dir_;
    const QStringList help_data_folders_;

    TFabout* about_ = nullptr;
    TFcomdcb* comdcb_ = nullptr;
    TFMsetup* msetup_ = nullptr;
    TFmsg* msg_ = nullptr;

    bool periodic_mode_ = false;
    bool polling_on_ = false;
    int polling_second_ms_ = 1000;
    QString help_file_;
    int shown_page_ = 0;

    bool first_shown_ = false;
    bool activation_requested_ = false;
    bool activation_pending_ = false;
    bool tick_pending_ = false;
    int activation_count_ = 0;
    QPointer<QWindow> last_focus_;
};
