// The searches keep the user-interface thread busy from start to end. The
// user reaches them only through the key query: Q ends the loop over the
// addresses after the current one, X abandons the search from inside a
// silent probe (SearchAborted).
#include "searches/device_searches.h"

#include <QAction>
#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "U_main/packet_monitor.h"
#include "texts/search_times.h"
#include "U_message/TFmsg.h"
#include "pages/polling_cycle.h"
#include "link/speed_table.h"
#include "protocol/probe.h"
#include "protocol/result_codes.h"

namespace {
constexpr std::size_t kAddressPanel = 1;
constexpr std::size_t kSpeedPanel = 2;
constexpr std::size_t kMessagePanel = 5;

constexpr int kFirstAddress = 1;
constexpr int kLastAddress = 247;
// The number search's progress goes on in a new line after these addresses.
constexpr std::array<int, 3> kProgressBreaks = {75, 150, 225};

QString num(unsigned value) { return QString::number(value); }

QString now_text() { return time_of_day_text(QTime::currentTime()); }

// "  [ Pb=0, Sb=1 ]": the PC side's parity and stop-bit codes.
QString line_codes(const TLinkSettings& s) {
    return QStringLiteral("  [ Pb=") + num(s.parity) + QStringLiteral(", Sb=") + num(s.stopbit) + QStringLiteral(" ]");
}

uint32_t speed_of(uint8_t code, uint32_t otherwise) { return code < speed_array.size() ? speed_array[code] : otherwise; }

void set_font_colour(QListWidget* list, const QColor& colour) {
    QPalette palette = list->palette();
    palette.setColor(QPalette::Text, colour);
    list->setPalette(palette);
}

// Selects the last line, which scrolls it into view, and paints the list now.
void show_last_line(QListWidget* list) {
    if (list->count() > 0) list->setCurrentRow(list->count() - 1);
    list->repaint();
}
}  // namespace

DeviceSearches::DeviceSearches(WindowContext& ctx, PollingCycle& polling, QWidget* window,
                               std::function<void()> activate)
    : ctx_(ctx), polling_(polling), window_(window), activate_(std::move(activate)) {}

// --- Menu handlers ---------------------------------------------------------

void DeviceSearches::N_poisk_numClick() { ctx_.run_exclusive([this] { number_search(); }); }
void DeviceSearches::N_poisk_scorClick() { ctx_.run_exclusive([this] { speed_search(); }); }
void DeviceSearches::N_poisk_priborClick() { ctx_.run_exclusive([this] { device_search(); }); }
void DeviceSearches::N_yes_otvetClick() { ctx_.run_exclusive([this] { answer_check(); }); }

bool DeviceSearches::returned_from_wait_window(const QWindow* before) {
    if (!search_ran_activation_ || !msg_ || before != msg_->windowHandle()) return false;
    search_ran_activation_ = false;
    return true;
}

// --- The wait window and the polling timer around a search ---------------

void DeviceSearches::show_wait_window(const QString& text) {
    search_ran_activation_ = false;
    if (msg_) msg_->show_search(text, window_);
}

// Hiding the wait window gives the input focus back to the main window,
// whose activation runs right here, with what the search has left so far.
// The focus change that the window system reports afterwards is the same
// return and runs no second activation.
void DeviceSearches::hide_wait_window() {
    if (msg_) {
        search_ran_activation_ = true;
        msg_->hide();
    }
    activate_();
}

void DeviceSearches::restart_polling_after_search() {
    polling_.restart_after_search();
}

// Paints the changed panel at once; the others show what they showed.
void DeviceSearches::set_search_panel(std::size_t panel, const QString& text) {
    ctx_.monitor.panel(panel)->setText(text);
    ctx_.monitor.panel(panel)->repaint();
}

// --- The loop over the addresses -------------------------------------------

void DeviceSearches::search_addresses(int mode) {
    const bool current_speed_only = mode == 1;  // the number search
    QString progress = QStringLiteral(".");
    bool progress_on_new_line = false;
    QElapsedTimer since_start;
    since_start.start();
    qint64 previous_step_ms = 0;

    ctx_.monitor.panel(kAddressPanel)->setText(QStringLiteral(" Номер: ") + num(ctx_.core.settings.sysnum));
    set_search_panel(kMessagePanel, QStringLiteral(" идет поиск прибора"));

    const uint8_t starting_address = ctx_.core.settings.sysnum;
    IKeyQuery& keys = ctx_.core.link.platform().keys;
    keys.pressed_since_last_query(Key::Q);  // a press made before the search does not count

    for (int n = kFirstAddress; n <= kLastAddress; ++n) {
        const auto address = static_cast<uint8_t>(n);
        ctx_.core.settings.sysnum = address;
        if (current_speed_only) {
            progress += QLatin1Char('.');
            ctx_.adr_scor[address] = probe_current_speed(ctx_.core.master, address);
            set_search_panel(kMessagePanel, QStringLiteral(" Номер: ") + num(address) + QStringLiteral(" ск=") +
                                                num(ctx_.adr_scor[address]));
            if (ctx_.adr_scor[address] != 0) progress += num(address) + QLatin1Char(' ');
            if (progress_on_new_line || ctx_.monitor.info_list()->count() == 0)
                ctx_.monitor.info_list()->addItem(progress);
            else
                ctx_.monitor.info_list()->item(ctx_.monitor.info_list()->count() - 1)->setText(progress);
            progress_on_new_line = false;
            if (std::find(kProgressBreaks.begin(), kProgressBreaks.end(), n) != kProgressBreaks.end()) {
                progress = QStringLiteral(" ");
                progress_on_new_line = true;
            }
        } else {
            ctx_.adr_scor[address] = scan_speeds(ctx_.core.master, address);
            const qint64 t = since_start.elapsed();
            ctx_.monitor.info(QStringLiteral(" №=") + num(address) + QStringLiteral("  V=") + num(ctx_.adr_scor[address]) +
                 QStringLiteral(" ... ") + clock_time_text(QTime::currentTime()) +
                 step_time_text(t - previous_step_ms) + running_total_text(t));
            previous_step_ms = t;
            show_last_line(ctx_.monitor.info_list());
        }
        if (keys.pressed_since_last_query(Key::Q)) {
            ctx_.monitor.info(QStringLiteral("оборвали поиск на ") + num(address) + QStringLiteral(" номере"));
            break;
        }
    }

    ctx_.monitor.info(QLatin1Char(' ') + now_text() + QStringLiteral(" прошло  ") + total_time_text(since_start.elapsed()));

    // Every address with a known speed counts, also one this search did not
    // reach; the port ends up at the speed of the highest.
    ctx_.core.settings.sysnum = starting_address;
    progress = QStringLiteral(" ");
    unsigned count = 0;
    for (int n = kFirstAddress; n <= kLastAddress; ++n) {
        const auto address = static_cast<uint8_t>(n);
        if (ctx_.adr_scor[address] == 0) continue;
        ctx_.core.settings.sysnum = address;
        ++count;
        progress += num(address) + QLatin1Char(' ');
        ctx_.core.settings.baud = speed_of(ctx_.adr_scor[address], ctx_.core.settings.baud);
        ctx_.core.link.init_com_port_new(ctx_.core.settings.Com_port, ctx_.core.settings.baud, ctx_.core.settings.parity, ctx_.core.settings.stopbit,
                                 ctx_.core.settings.bytesize);
        ctx_.monitor.panel(kAddressPanel)->setText(QStringLiteral(" Номер: ") + num(ctx_.core.settings.sysnum));
        ctx_.monitor.panel(kSpeedPanel)->setText(QStringLiteral(" Скорость Обмена: ") + num(ctx_.core.settings.baud));
    }
    // The last letter of "Ответилo" is the Latin o, as the summary always read.
    ctx_.monitor.info(QStringLiteral("Ответил") + QLatin1Char('o') + QLatin1Char(':') + num(count) +
         QStringLiteral(" приборов:   №№: ") + progress + QStringLiteral("  :! паритет:") + num(ctx_.core.settings.parity) +
         QStringLiteral(" стопбит:") + num(ctx_.core.settings.stopbit) + QStringLiteral(" !"));
    show_last_line(ctx_.monitor.info_list());
}

// --- The searches ----------------------------------------------------------

void DeviceSearches::number_search() {
    polling_.stop();
    show_wait_window(QStringLiteral("Подождите!... Идет ПОИСК НОМЕРОВ, отвечающих на скорость ") +
                     num(ctx_.core.settings.baud) + QStringLiteral(" ..."));
    ctx_.monitor.info_list()->show();
    ctx_.monitor.info_list()->clear();
    ctx_.monitor.info(QStringLiteral(" ищем отвечающий № на скорости ") + num(ctx_.core.settings.baud) + line_codes(ctx_.core.settings));
    ctx_.monitor.info(QStringLiteral(" начало в: ") + now_text() + QStringLiteral(" ..."));
    ctx_.monitor.info(QStringLiteral(" "));  // the first progress line replaces it
    ctx_.monitor.info_list()->repaint();

    bool abandoned = false;
    try {
        search_addresses(1);
    } catch (const SearchAborted&) {
        abandoned = true;
    }

    set_search_panel(kMessagePanel, QStringLiteral(" "));
    hide_wait_window();
    if (!abandoned) {
        const auto found = std::find_if(ctx_.adr_scor.begin() + kFirstAddress, ctx_.adr_scor.end(),
                                        [](uint8_t code) { return code != 0; });
        if (found != ctx_.adr_scor.end()) {
            const auto address = static_cast<uint8_t>(found - ctx_.adr_scor.begin());
            ctx_.core.settings.sysnum = address;
            ctx_.monitor.panel(kAddressPanel)->setText(QStringLiteral(" Номер: ") + num(address));
            ctx_.monitor.info(QStringLiteral("на скорости ") + num(speed_of(*found, ctx_.core.settings.baud)) +
                 QStringLiteral(" отозвался №") + num(address) + QStringLiteral("  [ Pb=") +
                 num(ctx_.core.settings.parity) + QStringLiteral(" , Sb=") + num(ctx_.core.settings.stopbit) + QStringLiteral(" ]"));
        } else {
            ctx_.messages.show_message((QStringLiteral("на скорости ") + num(ctx_.core.settings.baud) +
                                    QStringLiteral(" не отвечает ни один номер из 1..247"))
                                       .toStdString());
        }
    }
    restart_polling_after_search();
}

void DeviceSearches::speed_search() {
    polling_.stop();
    ctx_.monitor.info_list()->show();
    ctx_.monitor.info_list()->clear();
    show_wait_window(QStringLiteral("Подождите!... Идет ПОИСК СКОРОСТИ для номера ") + num(ctx_.core.settings.sysnum) +
                     QStringLiteral(" ...."));
    ctx_.monitor.info(QStringLiteral(" ищем скорость для №=") + num(ctx_.core.settings.sysnum) + line_codes(ctx_.core.settings));
    ctx_.monitor.info(QStringLiteral(" начало в: ") + now_text() + QStringLiteral(" ..."));
    ctx_.monitor.info_list()->repaint();
    set_search_panel(kMessagePanel, QStringLiteral("№") + num(ctx_.core.settings.sysnum) + QStringLiteral(" ищет скорость "));

    const uint8_t address = ctx_.core.settings.sysnum;
    uint8_t found = 0;
    try {
        found = ctx_.adr_scor[address] = scan_speeds(ctx_.core.master, address);
    } catch (const SearchAborted&) {
        hide_wait_window();
        restart_polling_after_search();
        return;
    }

    ctx_.monitor.info(QStringLiteral(" конец в: ") + now_text());
    hide_wait_window();
    if (found != 0) {
        ctx_.core.settings.baud = speed_of(found, ctx_.core.settings.baud);
        if (ctx_.core.link.init_com_port_new(ctx_.core.settings.Com_port, ctx_.core.settings.baud, ctx_.core.settings.parity, ctx_.core.settings.stopbit,
                                     ctx_.core.settings.bytesize) != 0) {
            ctx_.monitor.info(QStringLiteral("ошибочка вышла dcb не желает init"));
        } else {
            set_search_panel(kMessagePanel, QStringLiteral(" Ответил на Скорость Обмена: ") + num(ctx_.core.settings.baud));
            ctx_.monitor.info(QStringLiteral("№") + num(ctx_.core.settings.sysnum) + QStringLiteral(" ответил на ") + num(ctx_.core.settings.baud) +
                 line_codes(ctx_.core.settings));
        }
    } else {
        ctx_.messages.show_message((QStringLiteral("№") + num(ctx_.core.settings.sysnum) +
                                QStringLiteral(" не отвечает ни на одной из скоростей ") + QStringLiteral("  при Pb=") +
                                num(ctx_.core.settings.parity) + QStringLiteral(" и Sb=") + num(ctx_.core.settings.stopbit))
                                   .toStdString());
    }
    restart_polling_after_search();
}

void DeviceSearches::device_search() {
    polling_.stop();
    ctx_.monitor.sent_list()->clear();
    ctx_.monitor.received_list()->clear();
    const QColor list_colour = ctx_.monitor.info_list()->palette().color(QPalette::Text);
    show_wait_window(QStringLiteral("Подождите!... Идет ПОИСК приборов, отвечающих на наш запрос....."));
    set_font_colour(ctx_.monitor.info_list(), Qt::red);

    try {
        search_addresses(0);
    } catch (const SearchAborted&) {
        // Abandoned: closes like a finished search, without its results.
    }

    // The activation's own lines still come in red.
    hide_wait_window();
    set_font_colour(ctx_.monitor.info_list(), list_colour);
    restart_polling_after_search();
}

void DeviceSearches::answer_check() {
    ctx_.monitor.info_list()->show();
    QString text = QStringLiteral(" #=") + num(ctx_.core.settings.sysnum) + QStringLiteral(" V=") + num(ctx_.core.settings.baud) +
                   QStringLiteral(" : Pb=") + num(ctx_.core.settings.parity) + QStringLiteral(" Sb=") +
                   num(ctx_.core.settings.stopbit) + QStringLiteral(" : ");
    if (ctx_.core.master.read_address() == rc::ok) {
        text += QStringLiteral("OK!");
    } else {
        text += QStringLiteral(" УВЫ... нет ответа");
        ctx_.messages.show_message(text.toStdString());
    }
    ctx_.monitor.info(text);
    show_last_line(ctx_.monitor.info_list());
}
