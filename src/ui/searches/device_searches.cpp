// The device searches of the menu "файл": which addresses answer at the
// current speed (number search), at which speed the current address answers
// (speed search), every device at every speed (device search), and whether
// the current address answers at all (answer check).
//
// The searches keep the user-interface thread busy from start to end. The
// user reaches them only through the key query: Q ends the loop over the
// addresses after the current one, X abandons the search from inside a
// silent probe (SearchAborted).
#include <QAction>
#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

#include "U_main/TFglav.h"
#include "U_main/search_times.h"
#include "U_message/TFmsg.h"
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

// --- Menu handlers ---------------------------------------------------------

void TFglav::N_poisk_numClick() { run_exclusive([this] { number_search(); }); }
void TFglav::N_poisk_scorClick() { run_exclusive([this] { speed_search(); }); }
void TFglav::N_poisk_priborClick() { run_exclusive([this] { device_search(); }); }
void TFglav::N_yes_otvetClick() { run_exclusive([this] { answer_check(); }); }

// --- The wait window and the polling timer around a search ---------------

void TFglav::show_wait_window(const QString& text) {
    search_ran_activation_ = false;
    if (msg_) msg_->show_search(text, this);
}

// Hiding the wait window gives the input focus back to the main window,
// whose activation runs right here, with what the search has left so far.
// The focus change that the window system reports afterwards is the same
// return and runs no second activation.
void TFglav::hide_wait_window() {
    if (msg_) {
        search_ran_activation_ = true;
        msg_->hide();
    }
    activateWindow();
    FormActivate();
}

void TFglav::restart_polling_after_search() {
    if (periodic_mode_) Timer_opros->start();
}

// Paints the changed panel at once; the others show what they showed.
void TFglav::set_search_panel(std::size_t panel, const QString& text) {
    StatusBar1[panel]->setText(text);
    StatusBar1[panel]->repaint();
}

// --- The loop over the addresses -------------------------------------------

void TFglav::search_addresses(int mode) {
    const bool current_speed_only = mode == 1;  // the number search
    QString progress = QStringLiteral(".");
    bool progress_on_new_line = false;
    QElapsedTimer since_start;
    since_start.start();
    qint64 previous_step_ms = 0;

    StatusBar1[kAddressPanel]->setText(QStringLiteral(" Номер: ") + num(settings_.sysnum));
    set_search_panel(kMessagePanel, QStringLiteral(" идет поиск прибора"));

    const uint8_t starting_address = settings_.sysnum;
    IKeyQuery& keys = link_->platform().keys;
    keys.pressed_since_last_query(Key::Q);  // a press made before the search does not count

    for (int n = kFirstAddress; n <= kLastAddress; ++n) {
        const auto address = static_cast<uint8_t>(n);
        settings_.sysnum = address;
        if (current_speed_only) {
            progress += QLatin1Char('.');
            adr_scor_[address] = probe_current_speed(*master_, address);
            set_search_panel(kMessagePanel, QStringLiteral(" Номер: ") + num(address) + QStringLiteral(" ск=") +
                                                num(adr_scor_[address]));
            if (adr_scor_[address] != 0) progress += num(address) + QLatin1Char(' ');
            if (progress_on_new_line || ListBox1->count() == 0)
                ListBox1->addItem(progress);
            else
                ListBox1->item(ListBox1->count() - 1)->setText(progress);
            progress_on_new_line = false;
            if (std::find(kProgressBreaks.begin(), kProgressBreaks.end(), n) != kProgressBreaks.end()) {
                progress = QStringLiteral(" ");
                progress_on_new_line = true;
            }
        } else {
            adr_scor_[address] = scan_speeds(*master_, address);
            const qint64 t = since_start.elapsed();
            info(QStringLiteral(" №=") + num(address) + QStringLiteral("  V=") + num(adr_scor_[address]) +
                 QStringLiteral(" ... ") + clock_time_text(QTime::currentTime()) +
                 step_time_text(t - previous_step_ms) + running_total_text(t));
            previous_step_ms = t;
            show_last_line(ListBox1);
        }
        if (keys.pressed_since_last_query(Key::Q)) {
            info(QStringLiteral("оборвали поиск на ") + num(address) + QStringLiteral(" номере"));
            break;
        }
    }

    info(QLatin1Char(' ') + now_text() + QStringLiteral(" прошло  ") + total_time_text(since_start.elapsed()));

    // Every address with a known speed counts, also one this search did not
    // reach; the port ends up at the speed of the highest.
    settings_.sysnum = starting_address;
    progress = QStringLiteral(" ");
    unsigned count = 0;
    for (int n = kFirstAddress; n <= kLastAddress; ++n) {
        const auto address = static_cast<uint8_t>(n);
        if (adr_scor_[address] == 0) continue;
        settings_.sysnum = address;
        ++count;
        progress += num(address) + QLatin1Char(' ');
        settings_.baud = speed_of(adr_scor_[address], settings_.baud);
        link_->init_com_port_new(settings_.Com_port, settings_.baud, settings_.parity, settings_.stopbit,
                                 settings_.bytesize);
        StatusBar1[kAddressPanel]->setText(QStringLiteral(" Номер: ") + num(settings_.sysnum));
        StatusBar1[kSpeedPanel]->setText(QStringLiteral(" Скорость Обмена: ") + num(settings_.baud));
    }
    // The last letter of "Ответилo" is the Latin o, as the summary always read.
    info(QStringLiteral("Ответил") + QLatin1Char('o') + QLatin1Char(':') + num(count) +
         QStringLiteral(" приборов:   №№: ") + progress + QStringLiteral("  :! паритет:") + num(settings_.parity) +
         QStringLiteral(" стопбит:") + num(settings_.stopbit) + QStringLiteral(" !"));
    show_last_line(ListBox1);
}

// --- The searches ----------------------------------------------------------

void TFglav::number_search() {
    Timer_opros->stop();
    show_wait_window(QStringLiteral("Подождите!... Идет ПОИСК НОМЕРОВ, отвечающих на скорость ") +
                     num(settings_.baud) + QStringLiteral(" ..."));
    ListBox1->show();
    ListBox1->clear();
    info(QStringLiteral(" ищем отвечающий № на скорости ") + num(settings_.baud) + line_codes(settings_));
    info(QStringLiteral(" начало в: ") + now_text() + QStringLiteral(" ..."));
    info(QStringLiteral(" "));  // the first progress line replaces it
    ListBox1->repaint();

    bool abandoned = false;
    try {
        search_addresses(1);
    } catch (const SearchAborted&) {
        abandoned = true;
    }

    set_search_panel(kMessagePanel, QStringLiteral(" "));
    hide_wait_window();
    if (!abandoned) {
        const auto found = std::find_if(adr_scor_.begin() + kFirstAddress, adr_scor_.end(),
                                        [](uint8_t code) { return code != 0; });
        if (found != adr_scor_.end()) {
            const auto address = static_cast<uint8_t>(found - adr_scor_.begin());
            settings_.sysnum = address;
            StatusBar1[kAddressPanel]->setText(QStringLiteral(" Номер: ") + num(address));
            info(QStringLiteral("на скорости ") + num(speed_of(*found, settings_.baud)) +
                 QStringLiteral(" отозвался №") + num(address) + QStringLiteral("  [ Pb=") +
                 num(settings_.parity) + QStringLiteral(" , Sb=") + num(settings_.stopbit) + QStringLiteral(" ]"));
        } else {
            messages_.show_message((QStringLiteral("на скорости ") + num(settings_.baud) +
                                    QStringLiteral(" не отвечает ни один номер из 1..247"))
                                       .toStdString());
        }
    }
    restart_polling_after_search();
}

void TFglav::speed_search() {
    Timer_opros->stop();
    ListBox1->show();
    ListBox1->clear();
    show_wait_window(QStringLiteral("Подождите!... Идет ПОИСК СКОРОСТИ для номера ") + num(settings_.sysnum) +
                     QStringLiteral(" ...."));
    info(QStringLiteral(" ищем скорость для №=") + num(settings_.sysnum) + line_codes(settings_));
    info(QStringLiteral(" начало в: ") + now_text() + QStringLiteral(" ..."));
    ListBox1->repaint();
    set_search_panel(kMessagePanel, QStringLiteral("№") + num(settings_.sysnum) + QStringLiteral(" ищет скорость "));

    const uint8_t address = settings_.sysnum;
    uint8_t found = 0;
    try {
        found = adr_scor_[address] = scan_speeds(*master_, address);
    } catch (const SearchAborted&) {
        hide_wait_window();
        restart_polling_after_search();
        return;
    }

    info(QStringLiteral(" конец в: ") + now_text());
    hide_wait_window();
    if (found != 0) {
        settings_.baud = speed_of(found, settings_.baud);
        if (link_->init_com_port_new(settings_.Com_port, settings_.baud, settings_.parity, settings_.stopbit,
                                     settings_.bytesize) != 0) {
            info(QStringLiteral("ошибочка вышла dcb не желает init"));
        } else {
            set_search_panel(kMessagePanel, QStringLiteral(" Ответил на Скорость Обмена: ") + num(settings_.baud));
            info(QStringLiteral("№") + num(settings_.sysnum) + QStringLiteral(" ответил на ") + num(settings_.baud) +
                 line_codes(settings_));
        }
    } else {
        messages_.show_message((QStringLiteral("№") + num(settings_.sysnum) +
                                QStringLiteral(" не отвечает ни на одной из скоростей ") + QStringLiteral("  при Pb=") +
                                num(settings_.parity) + QStringLiteral(" и Sb=") + num(settings_.stopbit))
                                   .toStdString());
    }
    restart_polling_after_search();
}

void TFglav::device_search() {
    Timer_opros->stop();
    LBtuda->clear();
    LBsuda->clear();
    const QColor list_colour = ListBox1->palette().color(QPalette::Text);
    show_wait_window(QStringLiteral("Подождите!... Идет ПОИСК приборов, отвечающих на наш запрос....."));
    set_font_colour(ListBox1, Qt::red);

    try {
        search_addresses(0);
    } catch (const SearchAborted&) {
        // Abandoned: closes like a finished search, without its results.
    }

    // The activation's own lines still come in red.
    hide_wait_window();
    set_font_colour(ListBox1, list_colour);
    restart_polling_after_search();
}

void TFglav::answer_check() {
    ListBox1->show();
    QString text = QStringLiteral(" #=") + num(settings_.sysnum) + QStringLiteral(" V=") + num(settings_.baud) +
                   QStringLiteral(" : Pb=") + num(settings_.parity) + QStringLiteral(" Sb=") +
                   num(settings_.stopbit) + QStringLiteral(" : ");
    if (master_->read_address() == rc::ok) {
        text += QStringLiteral("OK!");
    } else {
        text += QStringLiteral(" УВЫ... нет ответа");
        messages_.show_message(text.toStdString());
    }
    info(text);
    show_last_line(ListBox1);
}
