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

#include "shared/packet_monitor.h"
#include "formats/search_times.h"
#include "wait_window/TFmsg.h"
#include "pages/polling_cycle.h"
#include "link/speed_table.h"
#include "protocol/probe.h"
#include "protocol/result_codes.h"
#include "session/searches.h"

namespace {
constexpr std::size_t kAddressPanel = 1;
constexpr std::size_t kSpeedPanel = 2;
constexpr std::size_t kMessagePanel = 5;

// The number search's progress goes on in a new line after these addresses.
constexpr std::array<uint8_t, 3> kProgressBreaks = {75, 150, 225};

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
                               std::function<void()> activate, std::function<void()> show_link)
    : ctx_(ctx), polling_(polling), window_(window), activate_(std::move(activate)), show_link_(std::move(show_link)) {}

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

// The changed panel alone is painted, in the pause that begins the next
// probe (the window's pauses paint what has changed), so each address is on
// the screen before the next one is probed; the other panels show what they
// showed.
void DeviceSearches::set_search_panel(std::size_t panel, const QString& text) {
    ctx_.monitor.panel(panel)->setText(text);
}

// --- The loop over the addresses -------------------------------------------

// What the window shows of the loop as it goes: the message panel and the
// progress line of the number search, a timed line per address of the device
// search, and the summary.
class DeviceSearches::LoopView : public ISearchView {
public:
    explicit LoopView(DeviceSearches& searches) : s_(searches), ctx_(searches.ctx_) { since_start_.start(); }

    void address_probed(uint8_t address, uint8_t code) override {
        progress_ += QLatin1Char('.');
        s_.set_search_panel(kMessagePanel, QStringLiteral(" Номер: ") + num(address) + QStringLiteral(" ск=") + num(code));
        if (code != 0) progress_ += num(address) + QLatin1Char(' ');
        QListWidget* list = ctx_.monitor.info_list();
        if (progress_on_new_line_ || list->count() == 0)
            list->addItem(progress_);
        else
            list->item(list->count() - 1)->setText(progress_);
        progress_on_new_line_ = false;
        if (std::find(kProgressBreaks.begin(), kProgressBreaks.end(), address) != kProgressBreaks.end()) {
            progress_ = QStringLiteral(" ");
            progress_on_new_line_ = true;
        }
    }

    void speeds_scanned(uint8_t address, uint8_t code) override {
        const qint64 t = since_start_.elapsed();
        ctx_.monitor.info(QStringLiteral(" №=") + num(address) + QStringLiteral("  V=") + num(code) +
                          QStringLiteral(" ... ") + clock_time_text(QTime::currentTime()) +
                          step_time_text(t - previous_step_ms_) + running_total_text(t));
        previous_step_ms_ = t;
        show_last_line(ctx_.monitor.info_list());
    }

    void stopped_after(uint8_t address) override {
        ctx_.monitor.info(QStringLiteral("оборвали поиск на ") + num(address) + QStringLiteral(" номере"));
    }

    void loop_ended() override {
        ctx_.monitor.info(QLatin1Char(' ') + now_text() + QStringLiteral(" прошло  ") +
                          total_time_text(since_start_.elapsed()));
    }

    void found_device_set(uint8_t address) override {
        ctx_.monitor.panel(kAddressPanel)->setText(QStringLiteral(" Номер: ") + num(address));
        ctx_.monitor.panel(kSpeedPanel)->setText(QStringLiteral(" Скорость Обмена: ") + num(ctx_.core.settings.baud));
    }

    void summary(const std::vector<uint8_t>& addresses) override {
        QString listed = QStringLiteral(" ");
        for (uint8_t address : addresses) listed += num(address) + QLatin1Char(' ');
        const TLinkSettings& s = ctx_.core.settings;
        // The last letter of "Ответилo" is the Latin o, as the summary always read.
        ctx_.monitor.info(QStringLiteral("Ответил") + QLatin1Char('o') + QLatin1Char(':') +
                          num(static_cast<unsigned>(addresses.size())) + QStringLiteral(" приборов:   №№: ") + listed +
                          QStringLiteral("  :! паритет:") + num(s.parity) + QStringLiteral(" стопбит:") +
                          num(s.stopbit) + QStringLiteral(" !"));
        show_last_line(ctx_.monitor.info_list());
    }

private:
    DeviceSearches& s_;
    WindowContext& ctx_;
    QString progress_ = QStringLiteral(".");
    bool progress_on_new_line_ = false;
    QElapsedTimer since_start_;
    qint64 previous_step_ms_ = 0;
};

void DeviceSearches::search_addresses(SearchMode mode) {
    ctx_.monitor.panel(kAddressPanel)->setText(QStringLiteral(" Номер: ") + num(ctx_.core.settings.sysnum));
    set_search_panel(kMessagePanel, QStringLiteral(" идет поиск прибора"));
    LoopView view(*this);
    ::search_addresses(ctx_.core, ctx_.adr_scor, mode, view);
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
        search_addresses(SearchMode::number);
    } catch (const SearchAborted&) {
        abandoned = true;
    }

    set_search_panel(kMessagePanel, QStringLiteral(" "));
    hide_wait_window();
    if (!abandoned) {
        if (const uint8_t address = first_known_address(ctx_.adr_scor); address != 0) {
            ctx_.core.settings.sysnum = address;
            show_link_();
            ctx_.monitor.panel(kAddressPanel)->setText(QStringLiteral(" Номер: ") + num(address));
            ctx_.monitor.info(QStringLiteral("на скорости ") +
                              num(speed_of(ctx_.adr_scor[address], ctx_.core.settings.baud)) +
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
        found = ::speed_search(ctx_.core, ctx_.adr_scor, address);
    } catch (const SearchAborted&) {
        hide_wait_window();
        restart_polling_after_search();
        return;
    }

    ctx_.monitor.info(QStringLiteral(" конец в: ") + now_text());
    hide_wait_window();
    if (found != 0) {
        const int set_up = use_speed(ctx_.core, found);
        show_link_();
        if (set_up != 0) {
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
        search_addresses(SearchMode::device);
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
    if (answers(ctx_.core, ctx_.core.settings.sysnum)) {
        text += QStringLiteral("OK!");
    } else {
        text += QStringLiteral(" УВЫ... нет ответа");
        ctx_.messages.show_message(text.toStdString());
    }
    ctx_.monitor.info(text);
    show_last_line(ctx_.monitor.info_list());
}
