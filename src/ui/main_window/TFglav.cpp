/*
 * Builds the main window and joins its controls to the controllers that talk to a device over the
 * serial link. Construction goes from widgets to controllers, then starting values, then signal
 * connections, because each stage uses the one before it. The link controls write into the
 * settings inside the window's Core, and the show and select methods copy those settings back to
 * the screen. Showing the window, or returning to it from another non-modal window, queues an
 * activation that reads the device and fills the pages. The window's own device conversations
 * started by the user go through the arbiter, and requests that meet a busy line are kept as
 * pending flags.
 */
#include "main_window/TFglav.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "about_box/TFabout.h"
#include "pages/calibration_page.h"
#include "session/device_exchange.h"
#include "shared/help_contexts.h"
#include "main_window/help_opening.h"
#include "shared/line_arbiter.h"
#include "main_window/monitor_layout.h"
#include "formats/link_texts.h"
#include "shared/packet_monitor.h"
#include "pages/parameters_page.h"
#include "pages/readings_page.h"
#include "widgets/up_down.h"
#include "wait_window/TFmsg.h"
#include "settings_holder/TFMsetup.h"
#include "pages/calibration_controller.h"
#include "pages/parameters_controller.h"
#include "pages/polling_cycle.h"
#include "pages/readings_controller.h"
#include "searches/device_searches.h"
#include "overview/overview_hook.h"
#include "link/speed_table.h"
#include "desktop/busy_input_guard.h"
#include "desktop/first_paint.h"
#include "desktop/help_viewer.h"
#include "desktop/window_placement.h"
#include "codec/cp1251.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "session/activation.h"
#include "session/device_reads.h"
#include "desktop/qt_russian.h"

namespace {
constexpr int kClockMs = 1000;
// How long the first activation waits for the window system to show the
// window; a window never exposed (a minimised start) does not hold it longer.
constexpr std::chrono::milliseconds kFirstPaintLimit{500};

// The long time format carries a time zone; the clock shows hours, minutes
// and seconds only.
QString long_time_format() {
    // For example, "H:mm:ss t" loses its zone letter and becomes "H:mm:ss " and the trim then
    // drops the trailing space.
    QString format = window_locale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}
}  // namespace

// The initialisers run in the order the members are declared, so keys_ is already bound when core_
// receives it. Without a separate key query the guard serves as one. Core starts with empty port
// paths, which use_port_paths() replaces.
TFglav::TFglav(Services services)
    : sleep_(services.sleep),
      guard_(services.guard),
      keys_(services.keys ? *services.keys : services.guard),
      messages_(services.messages),
      help_(services.help, services.messages, services.program_dir, services.help_data_folders),
      port_properties_(services.port_properties),
      core_(services.port, PortPaths{}, Platform{services.sleep, keys_, services.messages, services.stop, services.clock}) {
    setObjectName(QStringLiteral("Fglav"));
    setWindowTitle(QStringLiteral("ТЕСТОВАЯ - проверка интерфейса  RS485 для щитовых приборов"));
    setProperty(kHelpContextProperty, kHelpContextWindow);
    first_paint_ = new FirstPaint(*this);

    auto* central = new QWidget(this);
    auto* left = new QFrame(central);
    left->setObjectName(QStringLiteral("Panel_left"));
    left->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    auto* left_column = new QVBoxLayout(left);
    build_left_column(left, left_column);

    auto* right = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    build_top_row(top);
    right->addLayout(top);
    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new TReadingsPage(PageControl1);
    TabSheet2 = new TParametersPage(PageControl1);
    TabSheet3 = new TCalibrationPage(PageControl1);
    PageControl1->addTab(TabSheet1, QStringLiteral("показания"));
    PageControl1->addTab(TabSheet2, QStringLiteral("параметры"));
    PageControl1->addTab(TabSheet3, QStringLiteral("калибровка"));
    right->addWidget(PageControl1, 3);
    MonitorWidgets monitor = build_monitor(this, right);

    auto* layout = new QHBoxLayout(central);
    layout->addWidget(left);
    layout->addLayout(right, 1);
    setCentralWidget(central);

    build_status_bar(this, monitor);
    // Copied after build_status_bar, which works on the same struct, and before build_controllers,
    // which hands these members to PacketMonitor. Until this point ListBox1 is null, and
    // eventFilter has to allow for that.
    Ltuda = monitor.Ltuda;
    LBtuda = monitor.LBtuda;
    Lsuda = monitor.Lsuda;
    LBsuda = monitor.LBsuda;
    ListBox1 = monitor.ListBox1;
    StatusBar1 = monitor.StatusBar1;
    build_toolbar_and_menu();

    Timer_system = new QTimer(this);
    Timer_system->setObjectName(QStringLiteral("Timer_system"));

    // FormCreate resets polling_, so the controllers must exist by then. The handlers are
    // connected after it, so the starting values it writes into the address box and the page
    // control run neither EsysnumChange nor page_changed.
    build_controllers();
    FormCreate();
    connect_handlers();
    overview_ = std::make_unique<OverviewHook>(*context_);
    N_obzor = overview_->menu_entry();
    ToolButton_obzor = overview_->tool_button();
    add_line_health();
}

// The controllers go before the widgets that Qt deletes afterwards: the
// signals those send on their way out reach neither.
TFglav::~TFglav() {
    // The unique_ptr members are destroyed after this body but before the base class deletes the
    // child widgets. A tab widget losing its pages can still emit currentChanged, and the focus
    // can still move; page_changed and focus_window_changed would then reach controllers that are
    // gone.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(PageControl1, nullptr, this, nullptr);
}

// Builds from the bottom up: each object takes references to ones made earlier. The members from
// monitor_ to searches_ are declared in this same order, so they are destroyed in reverse and a
// user goes before what it uses. Keep the two orders matched when adding one.
void TFglav::build_controllers() {
    arbiter_ = new LineArbiter(guard_, this);
    monitor_ = std::make_unique<PacketMonitor>(ex_, core_.link.skipped(), LBtuda, LBsuda, ListBox1, StatusBar1);
    exchange_ = std::make_unique<DeviceExchange>(core_.master, *monitor_, messages_);
    context_ = std::make_unique<WindowContext>(WindowContext{
        core_, adr_scor_, sleep_, messages_, guard_, *monitor_, *exchange_, *this,
        [this](const std::function<void()>& body) { return arbiter_->run_exclusive(body); }});
    readings_ = std::make_unique<ReadingsController>(*TabSheet1, *context_);
    // The callback copies the address from the settings into the left column. Ecur_sysnum follows
    // through EsysnumChange when the text of Esysnum really changes.
    parameters_ = std::make_unique<ParametersController>(*TabSheet2, *context_, TabSheet1->LEres, [this] {
        Esysnum->setText(QString::number(settings_.sysnum));
        UpDown_adr->set_position(settings_.sysnum);
    });
    calibration_ = std::make_unique<CalibrationController>(*TabSheet3, *context_, *readings_);
    polling_ = std::make_unique<PollingCycle>(*context_, *readings_, *TabSheet1, ToolButton1, this);
    Timer_opros = polling_->timer();
    searches_ = std::make_unique<DeviceSearches>(
        *context_, *polling_, this,
        [this] {
            // Calls FormActivate directly instead of queueing it through request_activation, so
            // the sequence has finished when this callback returns.
            activateWindow();
            FormActivate();
        },
        [this] { show_link_state(); });
    // An activation asked for while the line was busy comes first, then a
    // polling tick that came meanwhile.
    arbiter_->add_pending([this] { return activation_pending_; },
                          [this] {
                              // Cleared before the run, so a request that sets the flag while
                              // FormActivate is working is not wiped when it ends.
                              activation_pending_ = false;
                              run_exclusive([this] { FormActivate(); });
                          });
    arbiter_->add_pending([this] { return polling_->tick_pending(); }, [this] { polling_->run_pending_tick(); });
}

bool TFglav::periodic_mode() const { return polling_->periodic_mode(); }
bool TFglav::polling_on() const { return polling_->polling_on(); }
void TFglav::set_polling_second_ms(int ms) { polling_->set_polling_second_ms(ms); }
int TFglav::polling_second_ms() const { return polling_->polling_second_ms(); }
void TFglav::query_all() { readings_->query_all(); }
void TFglav::show_packets() { monitor_->show_packets(); }
void TFglav::info(const QString& text) { monitor_->info(text); }
void TFglav::set_full_query_listener(std::function<void()> listener) {
    readings_->set_full_query_listener(std::move(listener));
}

void TFglav::set_query_outcome_listener(std::function<void(bool ok)> listener) {
    readings_->set_query_outcome_listener(std::move(listener));
}

void TFglav::FormCreate() {
    // TLinkSettings, TDeviceState and the exchange buffers start at their
    // creation values; the window's own part follows.
    adr_scor_.fill(0);
    polling_->reset();
    // page_changed is not connected yet, so shown_page_ is set by hand to agree with the tab.
    PageControl1->setCurrentIndex(0);
    shown_page_ = 0;
    help_.reset();
    CBport->setCurrentIndex(0);
    // The settings count speeds and stop bits from 1 while the lists count from 0: one stop bit
    // selects entry 0, two select entry 1. Parity is stored as the list index itself.
    select_speed(settings_.scor() - 1);
    select_parity(settings_.parity);
    select_stopbit(settings_.stopbit - 1);
    Esysnum->setText(QString::number(settings_.sysnum));
    UpDown_adr->set_position(settings_.sysnum);
    Ecur_sysnum->setText(QString::number(settings_.sysnum));
    Timer_system->start(kClockMs);
    // Fills the date and time at once; the first tick comes only after a full second.
    Timer_systemTimer();
}

void TFglav::connect_handlers() {
    // QComboBox::activated is emitted for a choice by the user and not for setCurrentIndex, so the
    // select methods can show loaded settings without writing them back through these handlers.
    connect(CBport, &QComboBox::activated, this, &TFglav::CBportChange);
    connect(CBscor, &QComboBox::activated, this, &TFglav::CBscorChange);
    connect(CBparity, &QComboBox::activated, this, &TFglav::CBparityChange);
    connect(CBstopbit, &QComboBox::activated, this, &TFglav::CBstopbitChange);
    connect(CBtime_opros, &QComboBox::activated, this, [this](int index) { polling_->CBtime_oprosChange(index); });
    // Unlike activated, textChanged also fires when the program sets the text, so EsysnumChange
    // runs for both.
    connect(Esysnum, &QLineEdit::textChanged, this, &TFglav::EsysnumChange);
    connect(Ed_name, &QLineEdit::textChanged, this, [this](const QString& name) {
        // Looked up at each change, so a listener may be set or replaced after the connection is
        // made.
        if (device_name_listener_) device_name_listener_(name);
    });
    UpDown_adr->on_changing = [this](int position) { UpDown_adrChangingEx(position); };
    connect(Binitport, &QPushButton::clicked, this, &TFglav::BinitportClick);

    connect(Timer_system, &QTimer::timeout, this, &TFglav::Timer_systemTimer);

    connect(PageControl1, &QTabWidget::currentChanged, this, &TFglav::page_changed);
    connect(ToolButton10, &QAction::triggered, this, [this] { show_page(0); });
    connect(N_pokazania, &QAction::triggered, this, [this] { show_page(0); });
    connect(ToolButton9, &QAction::triggered, this, [this] { show_page(1); });
    connect(N_params, &QAction::triggered, this, [this] { show_page(1); });
    connect(ToolButton11, &QAction::triggered, this, [this] { show_page(2); });
    connect(N_calibr, &QAction::triggered, this, [this] { show_page(2); });

    connect(N_poisk_pribor, &QAction::triggered, this, [this] { searches_->N_poisk_priborClick(); });
    connect(N_poisk_num, &QAction::triggered, this, [this] { searches_->N_poisk_numClick(); });
    connect(N_poisk_scor, &QAction::triggered, this, [this] { searches_->N_poisk_scorClick(); });
    connect(N_yes_otvet, &QAction::triggered, this, [this] { searches_->N_yes_otvetClick(); });

    connect(N_spravka, &QAction::triggered, this, [this] { help_.N_spravkaClick(); });
    connect(ToolButton13, &QAction::triggered, this, [this] { help_.N_spravkaClick(); });
    connect(N_about, &QAction::triggered, this, &TFglav::N_aboutClick);
    connect(N_obCOM, &QAction::triggered, this, &TFglav::N_obCOMClick);
    // All three go through close() and so through closeEvent, which can refuse while the line is
    // busy.
    for (QAction* exit : {N_close, N_close1, ToolButton14}) connect(exit, &QAction::triggered, this, &QWidget::close);

    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    f1->setContext(Qt::WindowShortcut);
    connect(f1, &QShortcut::activated, this, &TFglav::help_at_focus);

    connect(qApp, &QGuiApplication::focusWindowChanged, this, &TFglav::focus_window_changed);
}

// Until this runs the pointers are null, which N_aboutClick and FormClose check for. It is meant
// to run once, since each call would add another textChanged connection to show_title.
void TFglav::attach(TFabout* about, TFcomdcb* comdcb, TFMsetup* msetup, TFmsg* msg) {
    about_ = about;
    comdcb_ = comdcb;
    msetup_ = msetup;
    msg_ = msg;
    searches_->set_wait_window(msg);
    // The box shows the address the tool talks to, whoever changed it.
    connect(Ecur_sysnum, &QLineEdit::textChanged, this, &TFglav::show_title);
    show_title();
}

void TFglav::use_port_paths(const PortPaths& paths) { core_.link.set_paths(paths); }

// --- Selections made by the settings file -------------------------------

namespace {
// An index outside the list clears the selection instead of leaving a stale one: with two entries,
// 1 selects the second, while 2 and -1 both give -1, an empty box.
void select_entry(QComboBox* box, int index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1); }
}  // namespace

void TFglav::select_port(int index) { select_entry(CBport, index); }
void TFglav::select_speed(int index) { select_entry(CBscor, index); }
void TFglav::select_parity(int index) { select_entry(CBparity, index); }
void TFglav::select_stopbit(int index) { select_entry(CBstopbit, index); }

// --- Activation ----------------------------------------------------------

void TFglav::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Later shows, such as a restore after minimising, neither move the window nor activate it
    // from here.
    if (!first_shown_) {
        first_shown_ = true;
        if (const QScreen* screen = this->screen()) {
            // move() positions the outer frame, so the centring is worked out on frameGeometry
            // rather than on the client area.
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        // Showing the window activates it, also where no window manager
        // hands it the focus.
        if (!activation_requested_) request_activation();
    }
}

// Decides which windows count as leaving or coming back. Null, the main window itself, windows
// marked as standing apart and modal ones do not, and neither do types such as popups, so opening
// a drop-down list does not stop polling.
bool TFglav::is_other_nonmodal_window(const QWindow* window) const {
    if (!window || window == windowHandle()) return false;
    if (window->property(kStandsApartProperty).toBool()) return false;  // the help window
    const Qt::WindowType type = window->type();
    const bool plain_window = type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
    return plain_window && window->modality() == Qt::NonModal;
}

// After the first show, the main window is activated whenever the focus
// comes back to it from another non-modal window of the program; modal boxes
// and other applications neither activate nor deactivate it.
void TFglav::focus_window_changed(QWindow* now) {
    if (!now) return;  // another application, or nothing, has the focus
    QWindow* const mine = windowHandle();
    // Losing the focus to another application is not recorded, so main window, other program, main
    // window finds the main window itself here and does nothing. Main window, port window, main
    // window deactivates and then activates again. The QPointer reads as null if the earlier
    // window has been destroyed.
    QWindow* const before = last_focus_.data();
    last_focus_ = now;
    if (now == mine) {
        if (searches_->returned_from_wait_window(before)) return;  // the search ran it when it hid the wait window
        // The first time the main window gets the focus it activates whatever came before;
        // afterwards only a return from another non-modal window counts.
        if (!activation_requested_ || is_other_nonmodal_window(before)) request_activation();
    } else if (before == mine && is_other_nonmodal_window(now)) {
        FormDeactivate();
    }
}

namespace {

// Holds a widget's repaints back while it lives, then repaints it once.
class HeldUpdates {
public:
    // A null widget makes the object do nothing, which lets the caller hold updates conditionally
    // without a second code path.
    explicit HeldUpdates(QWidget* widget) : widget_(widget) {
        if (widget_) widget_->setUpdatesEnabled(false);
    }
    ~HeldUpdates() {
        if (widget_) widget_->setUpdatesEnabled(true);
    }
    // A copy would switch updates back on when it died, while the original was still meant to hold
    // them.
    HeldUpdates(const HeldUpdates&) = delete;
    HeldUpdates& operator=(const HeldUpdates&) = delete;

private:
    QWidget* widget_;
};

}  // namespace

// The readings page shows the groups; the top row shows the name and version.
struct TFglav::ActivationView : IDeviceView {
    // Holds references only and is created on the stack for one read or activation, so nothing may
    // keep it after that call returns.
    ReadingsController& readings;
    TFglav& window;
    ActivationView(ReadingsController& r, TFglav& w) : readings(r), window(w) {}
    void switches_read(const TDeviceState& d) override { readings.switches_read(d); }
    void display_read(const TDeviceState& d) override { readings.display_read(d); }
    void mode_read(const TDeviceState& d) override { readings.mode_read(d); }
    void keys_read(const TDeviceState& d) override { readings.keys_read(d); }
    void settings_read(const TDeviceState& d) override { readings.settings_read(d); }
    void measurement_read(const TDeviceState& d) override { readings.measurement_read(d); }
    void full_query_ended(bool all) override { readings.full_query_ended(all); }
    void address_read_failed() override { readings.address_read_failed(); }
    void name_read(const std::optional<std::string>& text) override { window.show_device_text(text, window.Ed_name); }
    void version_read(const std::optional<std::string>& text) override {
        window.show_device_text(text, window.Ed_version);
    }
};

void TFglav::request_activation() {
    // Set at the request, not at the run, so a show and a focus change arriving together queue
    // only one first activation.
    activation_requested_ = true;
    // Outside the window system's focus handling; it may open message boxes.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The guard is asked when the queued call runs, because the line may have become busy
            // or free since the request. Several requests during one busy spell merge into the
            // single flag, which the arbiter's pending entry picks up.
            if (guard_.busy())
                activation_pending_ = true;
            else
                run_exclusive([this] { FormActivate(); });
        },
        Qt::QueuedConnection);
}

void TFglav::FormActivate() {
    // Painting the whole window for the first time takes longer than the
    // pauses between requests at the higher speeds: it comes before the first.
    first_paint_->wait(kFirstPaintLimit);
    // The first activation fills nearly every box of the window; painting
    // each as it changes would stretch the pauses between its requests. What
    // is due now (the window's change to active) is painted before the first
    // request, and the boxes all at once when the activation ends.
    const bool first = activation_count_ == 0;
    // Has to come before HeldUpdates, since a widget with updates disabled does not repaint.
    if (first) repaint();
    // Lives until the function returns, so on the first run the slots called directly by
    // activated() also work while painting is held.
    const HeldUpdates held(first ? this : nullptr);
    show_link_state();
    // A stored index beyond the end of the list leaves the box without a selection.
    CBtime_opros->setCurrentIndex(settings_.period_index < CBtime_opros->count() ? settings_.period_index : -1);

    ActivationView view{*readings_, *this};
    // Runs the exchanges with the device; the results arrive through the view's callbacks during
    // this call.
    activate(core_, adr_scor_, *exchange_, view);

    show_link_summary();
    polling_->set_opros_interval(polling_->polling_second_ms());
    // Raised before the signal, so a listener of activated() already sees this run counted. It
    // also ends the special handling of the first activation.
    ++activation_count_;
    emit activated();
}

void TFglav::FormDeactivate() { polling_->stop(); }

// A search or the overview may have left another device or speed current:
// the left column and the status bar's speed show what the tool talks to.
void TFglav::show_link_state() {
    Esysnum->setText(QString::number(settings_.sysnum));
    UpDown_adr->set_position(settings_.sysnum);
    // Written directly as well, because giving Esysnum the text it already has emits no
    // textChanged and EsysnumChange would not run.
    Ecur_sysnum->setText(QString::number(settings_.sysnum));
    select_speed(settings_.scor() - 1);
    // Panels count from 0, so this is the third one; the same index chooses both the label and its
    // text.
    constexpr std::size_t kSpeedPanel = 2;
    StatusBar1[kSpeedPanel]->setText(link_panel_text(kSpeedPanel, settings_));
}

void TFglav::show_link_summary() {
    // Fills panels 0 to 4 of the six; panel 5 is left alone here.
    for (std::size_t i = 0; i < 5; ++i) StatusBar1[i]->setText(link_panel_text(i, settings_));
}

void TFglav::run_exclusive(const std::function<void()>& body) { arbiter_->run_exclusive(body); }

// --- Closing -------------------------------------------------------------

void TFglav::closeEvent(QCloseEvent* event) {
    // While the guard is busy a handler may still be on the stack using the window and the link,
    // so the close is refused and the user has to ask again.
    if (guard_.busy()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    emit closed();
}

void TFglav::FormClose() {
    if (msetup_) msetup_->save_settings(false);
}

// --- Link controls -------------------------------------------------------

void TFglav::CBportChange(int index) { settings_.Com_port = CBport->itemText(index).toStdString(); }

// The entry's text is itself the value, so an entry reading 9600 stores 9600. Text that is not a
// plain number would store 0, so entries must stay bare numbers.
void TFglav::CBscorChange(int index) { settings_.baud = CBscor->itemText(index).toUInt(); }

// The list order defines the stored parity values; reordering the entries would change what saved
// settings mean.
void TFglav::CBparityChange(int index) { settings_.parity = static_cast<uint8_t>(index); }

// The reverse of the -1 in FormCreate: entry 0 stores 1, entry 1 stores 2.
void TFglav::CBstopbitChange(int index) { settings_.stopbit = static_cast<uint8_t>(index + 1); }

void TFglav::UpDown_adrChangingEx(int new_position) {
    // 1 to 247 are the addresses a single Modbus device can have, and they fit the uint8_t. A
    // position of 0 or 248 leaves the previous address in use.
    if (new_position >= 1 && new_position <= 247) settings_.sysnum = static_cast<uint8_t>(new_position);
}

// Shows the address from the settings, not the text just entered, so the box keeps to the address
// in use. Code that changes the address must therefore store it before it changes the text of
// Esysnum.
void TFglav::EsysnumChange() { Ecur_sysnum->setText(QString::number(settings_.sysnum)); }

void TFglav::BinitportClick() {
    run_exclusive([this] {
        // The list is written after the set-up, in the same exclusive run, so it describes the
        // settings as the set-up left them.
        set_up_port(core_);
        write_init_list();
    });
}

void TFglav::write_init_list() {
    const QStringList lines = init_list_texts(settings_);
    // Existing rows are rewritten in place and only missing ones are added: with 3 rows and 5
    // lines, rows 0 to 2 change and 2 rows are appended. A repeated set-up therefore does not
    // lengthen the list.
    for (int row = 0; row < lines.size(); ++row) {
        if (row < LB_initport->count())
            LB_initport->item(row)->setText(lines[row]);
        else
            LB_initport->addItem(lines[row]);
    }
}

// --- Clock, pages, help --------------------------------------------------

void TFglav::Timer_systemTimer() {
    const QLocale locale = window_locale();  // Russian, as every other text, whatever the system's
    Edit_cur_date->setText(QStringLiteral("дата ") + locale.toString(QDate::currentDate(), QLocale::ShortFormat));
    Edit_cur_time->setText(QStringLiteral(" время ") + locale.toString(QTime::currentTime(), long_time_format()));
}

// Only switches the tab; the work of entering and leaving pages follows from currentChanged in
// page_changed. Choosing the page already shown emits nothing.
void TFglav::show_page(int index) { PageControl1->setCurrentIndex(index); }

void TFglav::page_changed(int index) {
    // The signal carries only the new index, so shown_page_ remembers the page being left. Going
    // from 0 to 2 runs TabSheet1Hide and then TabSheet3Show; going from 1 to 0 runs only
    // TabSheet1Show.
    const int before = shown_page_;
    shown_page_ = index;
    if (before == 0 && index != 0) polling_->TabSheet1Hide();
    if (index == 0 && before != 0) polling_->TabSheet1Show();
    if (index == 1) parameters_->TabSheet2Show();
    if (index == 2) run_exclusive([this] { calibration_->TabSheet3Show(); });
}

void TFglav::help_at_focus() { help_.open_help(help_context_of(QApplication::focusWidget())); }

void TFglav::N_aboutClick() {
    if (!about_) return;
    // The size is settled first, because the placement that follows depends on it.
    about_->adjustSize();
    place_within_screen(about_, this);
    about_->exec();
}

// --- Name and version ----------------------------------------------------

void TFglav::Ed_nameClick() {
    // Uses the same view as an activation, so the text reaches Ed_name through name_read. The
    // method does not claim the line itself; eventFilter calls it inside run_exclusive.
    ActivationView view{*readings_, *this};
    read_name(*exchange_, settings_.sysnum, view);
}

void TFglav::Ed_versionClick() {
    ActivationView view{*readings_, *this};
    read_version(*exchange_, settings_.sysnum, view);
}

void TFglav::show_device_text(const std::optional<std::string>& text, QLineEdit* box) {
    // The device's text is in code page 1251 and is converted to UTF-8 for Qt. When there is no
    // text the box keeps its old contents.
    if (text) box->setText(QString::fromStdString(cp1251_to_utf8(*text)));
    // Painted at once instead of at the next return to the event loop, so the text appears between
    // exchanges. During the first activation updates are held and this has no effect.
    box->repaint();
}

bool TFglav::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && (watched == Ed_name || watched == Ed_version)) {
        // The read runs before the box itself handles the release; returning false then lets the
        // event go on to it as usual.
        run_exclusive([this, watched] { watched == Ed_name ? Ed_nameClick() : Ed_versionClick(); });
        return false;
    }
    // Filters are installed while the window is built, before the list exists.
    if (ListBox1 && watched == ListBox1->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            ListBox1->hide();  // ListBox1DblClick
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            // A double click begins with an ordinary press, so it first clears the list here and
            // then hides it in the branch above.
            ListBox1->clear();  // ListBox1Click
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
