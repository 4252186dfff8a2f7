/*
 * Runs the main window: the controls change settings_, and a port set-up or an activation puts
 * those values to work on the serial link. Construction builds the widgets and the link first,
 * then sets the starting values, and connects the handlers after that. Focus changes between the
 * program's windows lead to FormActivate(), which sets the port up, asks for the device address
 * and, when it answers, reads the rest. Device work started here passes through run_exclusive(),
 * which holds the input guard; an activation that arrives meanwhile is remembered and run by
 * run_deferred() afterwards.
 */
#include "U_main/TFglav.h"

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

#include "U_about/TFabout.h"
#include "U_main/calibration_page.h"
#include "U_help/help_file.h"
#include "U_main/help_contexts.h"
#include "U_main/link_texts.h"
#include "U_main/parameters_page.h"
#include "U_main/radio_group.h"
#include "U_main/readings_page.h"
#include "U_main/up_down.h"
#include "U_message/TFmsg.h"
#include "UMSetup/TFMsetup.h"
#include "link/speed_table.h"
#include "platform/busy_input_guard.h"
#include "platform/help_viewer.h"
#include "protocol/cp1251.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"

namespace {
constexpr int kClockMs = 1000;

// The init list: what the last port set-up used.
struct InitLine {
    const char* prefix;
    // A plain function pointer is enough, since the lambdas below capture nothing. Their braces
    // make the compiler refuse a field too wide for unsigned.
    unsigned (*value)(const TLinkSettings&);
};
constexpr std::array<InitLine, 9> kInitLines = {{
    {"U=", [](const TLinkSettings& s) { return unsigned{s.baud}; }},
    {"bytesize=", [](const TLinkSettings& s) { return unsigned{s.bytesize}; }},
    {"P=", [](const TLinkSettings& s) { return unsigned{s.parity}; }},
    {"Sp=", [](const TLinkSettings& s) { return unsigned{s.stopbit}; }},
    {"RTI=", [](const TLinkSettings& s) { return unsigned{s.RIT}; }},
    {"RTTM=", [](const TLinkSettings& s) { return unsigned{s.RTTM}; }},
    {"RTTC=", [](const TLinkSettings& s) { return unsigned{s.RTTC}; }},
    {"WTTM=", [](const TLinkSettings& s) { return unsigned{s.WTTM}; }},
    {"WTTC=", [](const TLinkSettings& s) { return unsigned{s.WTTC}; }},
}};

// The system's long time format carries a time zone on some systems; the
// clock shows hours, minutes and seconds only.
QString long_time_format() {
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    // Removing the zone letter can leave a blank at the end: "HH:mm:ss t" becomes "HH:mm:ss " and
    // is trimmed to "HH:mm:ss".
    return format.trimmed();
}
}  // namespace

TFglav::TFglav(Services services)
    : sleep_(services.sleep),
      guard_(services.guard),
      messages_(services.messages),
      help_(services.help),
      program_dir_(services.program_dir),
      help_data_folders_(services.help_data_folders) {
    setObjectName(QStringLiteral("Fglav"));
    setWindowTitle(QStringLiteral("ТЕСТОВАЯ - проверка интерфейса  RS485 для щитовых приборов"));
    setProperty(kHelpContextProperty, kHelpContextWindow);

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
    build_monitor(right);

    auto* layout = new QHBoxLayout(central);
    layout->addWidget(left);
    layout->addLayout(right, 1);
    setCentralWidget(central);

    build_status_bar();
    build_toolbar_and_menu();

    // Both timers must exist before FormCreate(), which stops one and starts the other.
    Timer_system = new QTimer(this);
    Timer_system->setObjectName(QStringLiteral("Timer_system"));
    Timer_opros = new QTimer(this);
    Timer_opros->setObjectName(QStringLiteral("Timer_opros"));

    // Creates link_ and master_ with the default paths, so that link() and master() have an object
    // to return from here on. A later call only replaces the paths.
    use_port_paths(PortPaths{});
    // Comes before connect_handlers(), so the starting texts, selections and page set off none of
    // the handlers connected there.
    FormCreate();
    connect_handlers();
    add_line_overview();
}

TFglav::~TFglav() = default;

void TFglav::FormCreate() {
    // TLinkSettings, TDeviceState and the exchange buffers start at their
    // creation values; the window's own part follows.
    adr_scor_.fill(0);
    periodic_mode_ = false;
    polling_on_ = false;
    Timer_opros->stop();
    Timer_opros->setInterval(polling_second_ms_);
    PageControl1->setCurrentIndex(0);
    shown_page_ = 0;
    // A bare name marks that the menu has not looked for the file yet; open_help() tells the two
    // cases apart by whether the path is absolute.
    help_file_ = QString::fromLatin1(kHelpFileName);
    CBport->setCurrentIndex(0);
    // Speed codes and stop bits count from 1 and list entries from 0, so code 1 selects entry 0.
    // Code 0 gives -1, which leaves nothing selected.
    select_speed(settings_.scor - 1);
    select_parity(settings_.parity);
    select_stopbit(settings_.stopbit - 1);
    Esysnum->setText(QString::number(settings_.sysnum));
    UpDown_adr->set_position(settings_.sysnum);
    Ecur_sysnum->setText(QString::number(settings_.sysnum));
    Timer_system->start(kClockMs);
    // Called once by hand, or the date and time boxes would wait a second for the first tick.
    Timer_systemTimer();
}

void TFglav::connect_handlers() {
    // activated() is emitted for the user's choice only, not for setCurrentIndex(). This is what
    // lets select_port() and its siblings move the selections without changing settings_;
    // currentIndexChanged() would break that.
    connect(CBport, &QComboBox::activated, this, &TFglav::CBportChange);
    connect(CBscor, &QComboBox::activated, this, &TFglav::CBscorChange);
    connect(CBparity, &QComboBox::activated, this, &TFglav::CBparityChange);
    connect(CBstopbit, &QComboBox::activated, this, &TFglav::CBstopbitChange);
    connect(CBtime_opros, &QComboBox::activated, this, &TFglav::CBtime_oprosChange);
    connect(Esysnum, &QLineEdit::textChanged, this, &TFglav::EsysnumChange);
    UpDown_adr->on_changing = [this](int position) { UpDown_adrChangingEx(position); };
    connect(Binitport, &QPushButton::clicked, this, &TFglav::BinitportClick);

    connect(Timer_system, &QTimer::timeout, this, &TFglav::Timer_systemTimer);
    connect(Timer_opros, &QTimer::timeout, this, &TFglav::Timer_oprosTimer);

    // Clicks on a tab and show_page() from the menu or toolbar both arrive here, so the work of
    // leaving and entering a page has one place.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TFglav::page_changed);
    connect(ToolButton10, &QAction::triggered, this, [this] { show_page(0); });
    connect(N_pokazania, &QAction::triggered, this, [this] { show_page(0); });
    connect(ToolButton9, &QAction::triggered, this, [this] { show_page(1); });
    connect(N_params, &QAction::triggered, this, [this] { show_page(1); });
    connect(ToolButton11, &QAction::triggered, this, [this] { show_page(2); });
    connect(N_calibr, &QAction::triggered, this, [this] { show_page(2); });
    connect_parameters_page();
    connect_calibration_page();

    connect(ToolButton1, &QAction::triggered, this, &TFglav::ToolButton1Click);
    connect(TabSheet1->RGtyp_opros, &RadioGroup::item_clicked, this, &TFglav::RGtyp_oprosClick);
    connect(TabSheet1->Bzapros, &QPushButton::clicked, this, &TFglav::BzaprosClick);
    connect_readings_page();

    connect(N_poisk_pribor, &QAction::triggered, this, &TFglav::N_poisk_priborClick);
    connect(N_poisk_num, &QAction::triggered, this, &TFglav::N_poisk_numClick);
    connect(N_poisk_scor, &QAction::triggered, this, &TFglav::N_poisk_scorClick);
    connect(N_yes_otvet, &QAction::triggered, this, &TFglav::N_yes_otvetClick);

    connect(N_spravka, &QAction::triggered, this, &TFglav::N_spravkaClick);
    connect(ToolButton13, &QAction::triggered, this, &TFglav::N_spravkaClick);
    connect(N_about, &QAction::triggered, this, &TFglav::N_aboutClick);
    connect(N_obCOM, &QAction::triggered, this, &TFglav::N_obCOMClick);
    // All three exits go through closeEvent(), which can refuse while an operation runs and
    // otherwise saves the settings.
    for (QAction* exit : {N_close, N_close1, ToolButton14}) connect(exit, &QAction::triggered, this, &QWidget::close);

    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    f1->setContext(Qt::WindowShortcut);
    connect(f1, &QShortcut::activated, this, &TFglav::help_at_focus);

    // The signal belongs to the application, not to this window, so it also reports focus moving
    // to the program's other windows.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &TFglav::focus_window_changed);
}

// Keeps plain pointers; the destructor here does not delete them. They are null until this call,
// which is why the handlers below test about_, msetup_ and msg_ before use.
void TFglav::attach(TFabout* about, TFcomdcb* comdcb, TFMsetup* msetup, TFmsg* msg) {
    about_ = about;
    comdcb_ = comdcb;
    msetup_ = msetup;
    msg_ = msg;
}

// The first call builds the link and then the master on top of it, both over the window's own ex_.
// Later calls keep these objects, so references handed out by link() and master() stay valid.
void TFglav::use_port_paths(const PortPaths& paths) {
    if (!link_) {
        link_ = std::make_unique<SerialLink>(settings_, ex_, port_, paths, Platform{sleep_, guard_, messages_});
        master_ = std::make_unique<ModbusMaster>(*link_, ex_, dev_);
        return;
    }
    link_->set_paths(paths);
}

// --- Selections made by the settings file -------------------------------

namespace {
// An index outside the list becomes -1, which clears the selection: with two entries, 0 and 1 are
// taken, 2 is not.
void select_entry(QComboBox* box, int index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1); }
}  // namespace

void TFglav::select_port(int index) { select_entry(CBport, index); }
void TFglav::select_speed(int index) { select_entry(CBscor, index); }
void TFglav::select_parity(int index) { select_entry(CBparity, index); }
void TFglav::select_stopbit(int index) { select_entry(CBstopbit, index); }

// --- Activation ----------------------------------------------------------

void TFglav::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!first_shown_) {
        first_shown_ = true;
        if (const QScreen* screen = this->screen()) {
            // The frame rectangle includes the title bar and borders, and move() places the
            // frame's corner, so the whole window ends up centred and not just its contents.
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        // Showing the window activates it, also where no window manager
        // hands it the focus.
        if (!activation_requested_) request_activation();
    }
}

bool TFglav::is_other_nonmodal_window(const QWindow* window) const {
    if (!window || window == windowHandle()) return false;
    if (window->property(kStandsApartProperty).toBool()) return false;  // the help window
    const Qt::WindowType type = window->type();
    // Drop-down lists, menus and tooltips have other window types, so opening one does not count
    // as leaving the main window.
    const bool plain_window = type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
    return plain_window && window->modality() == Qt::NonModal;
}

// After the first show, the main window is activated whenever the focus
// comes back to it from another non-modal window of the program; modal boxes
// and other applications neither activate nor deactivate it.
void TFglav::focus_window_changed(QWindow* now) {
    // last_focus_ is left as it was. Going from the main window to another application and back
    // therefore finds the main window itself as the previous one, and no new activation follows.
    if (!now) return;  // another application, or nothing, has the focus
    QWindow* const mine = windowHandle();
    // Reads as null when that window has been destroyed since, and then counts as no window at
    // all.
    QWindow* const before = last_focus_.data();
    last_focus_ = now;
    if (now == mine) {
        if (search_ran_activation_ && msg_ && before == msg_->windowHandle()) {
            // The flag serves for one return only; the next return from another non-modal window
            // activates as usual.
            search_ran_activation_ = false;  // the search ran it when it hid the wait window
            return;
        }
        if (!activation_requested_ || is_other_nonmodal_window(before)) request_activation();
    } else if (before == mine && is_other_nonmodal_window(now)) {
        // Moving on to a modal box does not get here, so the polling timer keeps running behind
        // it.
        FormDeactivate();
    }
}

void TFglav::request_activation() {
    // Set at once and not in the queued call: the first show and the first focus change can both
    // come before that call runs, and the second must see that the first has asked.
    activation_requested_ = true;
    // Outside the window system's focus handling; it may open message boxes.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Only a flag is kept, so several requests during one operation end in a single
            // activation. run_exclusive() looks at the flag when the operation ends.
            if (guard_.busy())
                activation_pending_ = true;
            else
                run_exclusive([this] { FormActivate(); });
        },
        Qt::QueuedConnection);
}

// Refreshes the controls from settings_, sets the port up and reads the device.
// request_activation() and run_deferred() call it inside run_exclusive(), because the exchanges
// must not mix with another handler's.
void TFglav::FormActivate() {
    Esysnum->setText(QString::number(settings_.sysnum));
    UpDown_adr->set_position(settings_.sysnum);
    // Set directly, because textChanged() is not emitted when the address box already holds the
    // same text.
    Ecur_sysnum->setText(QString::number(settings_.sysnum));
    CBtime_opros->setCurrentIndex(settings_.period_index < CBtime_opros->count() ? settings_.period_index : -1);

    link_->set_speed(settings_.scor);
    // The result is stored and not tested here: the address request below is made in either case,
    // and its own code decides whether the readings follow.
    link_->set_last_init_result(link_->init_com_port_new(settings_.Com_port, settings_.baud, settings_.parity,
                                                         settings_.stopbit, settings_.bytesize));

    if (master_->read_address() == rc::ok) {
        // The valid reply has just set sysnum to the address the device reports.
        adr_scor_[settings_.sysnum] = settings_.scor;
        query_all();
        // Called directly and not through run_exclusive(), which would find the guard busy and
        // return without reading anything.
        Ed_nameClick();
        Ed_versionClick();
    }

    // From here on the steps run whether or not the device answered.
    show_link_summary();
    set_opros_interval(polling_second_ms_);
    // Counted before the signal, so a receiver of activated() already sees this activation in
    // activation_count().
    ++activation_count_;
    emit activated();
}

// Stops the ticks but leaves polling_on_ and periodic_mode_ as they are.
void TFglav::FormDeactivate() { Timer_opros->stop(); }

void TFglav::show_link_summary() {
    // Fills panels 0 to 4; the sixth panel is not touched.
    for (std::size_t i = 0; i < 5; ++i) StatusBar1[i]->setText(link_panel_text(i, settings_));
}

void TFglav::run_exclusive(const std::function<void()>& body) {
    // A call made while another operation runs is dropped, not queued. Whoever needs it later must
    // leave a pending flag, as request_activation() does.
    if (guard_.busy()) return;
    guard_.begin(this);
    // Whatever ends the handler, the window takes input again afterwards.
    struct EndBusy {
        BusyInputGuard& guard;
        ~EndBusy() { guard.end(); }
    } end_busy{guard_};
    try {
        body();
    } catch (const SearchAborted&) {
        // Key X: the whole action ends here, without a message.
    }
    // The guard is still held here, since end_busy lets go only on return. A direct call of
    // run_deferred() would find it busy and do nothing, so the call is queued.
    if (activation_pending_ || tick_pending_)
        QMetaObject::invokeMethod(this, &TFglav::run_deferred, Qt::QueuedConnection);
}

void TFglav::run_deferred() {
    if (guard_.busy()) return;  // the operation that ends will call again
    // Handles one pending item per call, the activation first. A waiting tick is not lost, because
    // run_exclusive() queues another call when it ends. The flag is cleared beforehand so that a
    // request made during the activation counts as new.
    if (activation_pending_) {
        activation_pending_ = false;
        run_exclusive([this] { FormActivate(); });
    } else if (tick_pending_) {
        tick_pending_ = false;
        // A tick left over from before the timer was stopped is dropped.
        if (Timer_opros->isActive()) Timer_oprosTimer();
    }
}

// --- Closing -------------------------------------------------------------

void TFglav::closeEvent(QCloseEvent* event) {
    // Closing is refused and not put off: the window stays open and the user has to close it
    // again.
    if (guard_.busy()) {
        event->ignore();
        return;
    }
    // The save must come before closed(), on which the program ends.
    FormClose();
    event->accept();
    emit closed();
}

void TFglav::FormClose() {
    // The argument false asks for the link part only, so R, N, U and the time-outs in the file are
    // left alone.
    if (msetup_) msetup_->save_settings(false);
}

// --- Link controls -------------------------------------------------------

void TFglav::CBportChange(int index) { settings_.Com_port = CBport->itemText(index).toStdString(); }

// The rate comes from the entry's text and the code from its place, so the third entry gives code
// 3. Both must change together: set_speed() takes the code and the port set-up takes the rate. The
// port itself changes at the next set-up.
void TFglav::CBscorChange(int index) {
    settings_.baud = CBscor->itemText(index).toUInt();
    settings_.scor = static_cast<uint8_t>(index + 1);
}

// Here the list index is the code itself, with no shift by one.
void TFglav::CBparityChange(int index) { settings_.parity = static_cast<uint8_t>(index); }

void TFglav::CBstopbitChange(int index) { settings_.stopbit = static_cast<uint8_t>(index + 1); }

void TFglav::UpDown_adrChangingEx(int new_position) {
    // Positions such as 0 and 248 are ignored and the last valid address stays in use.
    if (new_position >= 1 && new_position <= 247) settings_.sysnum = static_cast<uint8_t>(new_position);
}

// Shows settings_.sysnum and not the box's text, so a text that has not become the address is
// never shown as the current one.
void TFglav::EsysnumChange() { Ecur_sysnum->setText(QString::number(settings_.sysnum)); }

// Sets the port up with the chosen values but, unlike FormActivate(), does not go on to read the
// address, name or version.
void TFglav::BinitportClick() {
    run_exclusive([this] {
        link_->set_speed(settings_.scor);
        link_->init_com_port_new(settings_.Com_port, settings_.baud, settings_.parity, settings_.stopbit,
                                 settings_.bytesize);
        write_init_list();
    });
}

void TFglav::write_init_list() {
    for (std::size_t i = 0; i < kInitLines.size(); ++i) {
        const QString text = QString::fromLatin1(kInitLines[i].prefix) + QString::number(kInitLines[i].value(settings_));
        const int row = static_cast<int>(i);
        // The first call adds the nine rows and later calls rewrite them in place, so the list
        // does not grow.
        if (row < LB_initport->count())
            LB_initport->item(row)->setText(text);
        else
            LB_initport->addItem(text);
    }
}

// --- Clock, pages, help --------------------------------------------------

void TFglav::Timer_systemTimer() {
    // The date is written on each tick together with the time, so it changes at midnight without
    // further handling.
    const QLocale locale = QLocale::system();
    Edit_cur_date->setText(QStringLiteral("дата ") + locale.toString(QDate::currentDate(), QLocale::ShortFormat));
    Edit_cur_time->setText(QStringLiteral(" время ") + locale.toString(QTime::currentTime(), long_time_format()));
}

void TFglav::show_page(int index) { PageControl1->setCurrentIndex(index); }

void TFglav::page_changed(int index) {
    // The signal carries only the new index, so the page being left is remembered here. Going from
    // page 0 to page 2 runs TabSheet1Hide() and then TabSheet3Show().
    const int before = shown_page_;
    shown_page_ = index;
    if (before == 0 && index != 0) TabSheet1Hide();
    if (index == 0 && before != 0) TabSheet1Show();
    if (index == 1) TabSheet2Show();
    if (index == 2) run_exclusive([this] { TabSheet3Show(); });
}

void TFglav::N_spravkaClick() {
    // Looked for afresh on each use of the menu, so a file that appeared or moved during the run
    // is found. F1 then reuses this path.
    help_file_ = find_help_file(program_dir_, help_data_folders_);
    open_help(0);
}

void TFglav::help_at_focus() { open_help(help_context_of(QApplication::focusWidget())); }

void TFglav::open_help(int context) {
    // The bare name, before the menu has been used, is looked for as the menu does.
    const QString path =
        QFileInfo(help_file_).isAbsolute() ? help_file_ : find_help_file(program_dir_, help_data_folders_);
    // Needed even after a search, since find_help_file() returns a path when no file exists.
    if (!QFileInfo::exists(path)) {
        messages_.show_message(QStringLiteral("Файл справки не найден: %1").arg(QDir::toNativeSeparators(path)).toStdString());
        return;
    }
    if (!help_.open(path, context))
        messages_.show_message(
            QStringLiteral("Не удалось открыть файл справки: %1").arg(QDir::toNativeSeparators(path)).toStdString());
}

void TFglav::N_aboutClick() {
    if (!about_) return;
    // The size must be settled first, because the centring below uses half of it.
    about_->adjustSize();
    about_->move(geometry().center() - about_->rect().center());
    about_->exec();
}

// --- Name and version ----------------------------------------------------

void TFglav::Ed_nameClick() { read_device_text(reg::name, 3, Ed_name); }

// Five registers of two bytes hold up to ten characters in Windows-1251, which uses one byte for
// each.
void TFglav::Ed_versionClick() { read_device_text(reg::version, 5, Ed_version); }

void TFglav::read_device_text(uint16_t first, uint16_t count, QLineEdit* box) {
    master_->read_registers(fn::read_input_regs, first, count);
    // Shown before the check, so the monitor also has the packets of an exchange that fails. On
    // failure the box keeps its earlier text and the packet dump goes to the information list.
    show_packets();
    const uint8_t code = master_->check_answer_input_regs(first, count);
    if (code == rc::ok)
        box->setText(QString::fromStdString(cp1251_to_utf8(dev_.text)));
    else
        info(QString::fromStdString(packet_dump(code, ex_)));
    // Paints at once without waiting for the event loop, as the caller may go straight on to
    // another exchange.
    box->repaint();
}

bool TFglav::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && (watched == Ed_name || watched == Ed_version)) {
        run_exclusive([this, watched] { watched == Ed_name ? Ed_nameClick() : Ed_versionClick(); });
        // The event is passed on, so the box still handles the click itself.
        return false;
    }
    // Mouse events of a list arrive at its viewport and not at the list widget.
    if (watched == ListBox1->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            ListBox1->hide();  // ListBox1DblClick
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            // A double click starts with an ordinary press, so it empties the list here before the
            // branch above hides it. Returning true keeps the press from selecting a row.
            ListBox1->clear();  // ListBox1Click
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
