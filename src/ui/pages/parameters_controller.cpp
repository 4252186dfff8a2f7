// The parameters page: reading R, N, U and the interface parameters, writing
// R and the device address, and the pauses of a speed.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <limits>
#include <optional>

#include "U_main/TFglav.h"
#include "U_main/parameters_page.h"
#include "U_main/readings_page.h"
#include "U_main/up_down.h"
#include "link/speed_table.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"

namespace {
constexpr std::size_t kHintPanel = 5;
constexpr int kFirstRes = 5;  // CBust_res lists 5..20
constexpr unsigned kStepsMin = 2, kStepsMax = 99;
constexpr unsigned kAddressMin = 1, kAddressMax = 247;

const char* const kCannotConvert = "не могу преобразовать значение";

// The number an edit's digits spell; none for an empty edit. A number too
// large for any field comes back as the largest value, never cut short.
std::optional<uint64_t> edit_number(const QLineEdit* edit) {
    const QString text = edit->text();
    if (text.isEmpty()) return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const uint64_t value = text.toULongLong(&ok);
    return ok ? value : std::numeric_limits<uint64_t>::max();
}

bool in_range(uint64_t value, unsigned low, unsigned high) { return value >= low && value <= high; }

bool known_speed(unsigned code) { return code >= 1 && code < speed_array.size(); }

// The bit rate of a speed code, or the code itself when the table has none.
QString speed_text(unsigned code) {
    return QString::number(code < speed_array.size() ? speed_array[code] : code);
}

std::string not_a_number(const QLineEdit* edit) {
    return "\"" + edit->text().toStdString() + "\" не является целым числом";
}
}  // namespace

void TFglav::connect_parameters_page() {
    TParametersPage* page = TabSheet2;
    const struct {
        QPushButton* button;
        void (TFglav::*handler)();
    } kOperations[] = {
        {page->B_read_res, &TFglav::B_read_resClick},       {page->B_read_kolstep, &TFglav::B_read_kolstepClick},
        {page->B_read_porstep, &TFglav::B_read_porstepClick}, {page->Bread_scor, &TFglav::Bread_scorClick},
        {page->Bread_parity, &TFglav::Bread_parityClick},   {page->Bread_stopbit, &TFglav::Bread_stopbitClick},
        {page->Bread_sysnum, &TFglav::Bread_sysnumClick},   {page->SB_izmres, &TFglav::SB_izmresClick},
        {page->SBint_write_sysnum, &TFglav::SBint_write_sysnumClick},
    };
    for (const auto& op : kOperations) {
        const auto handler = op.handler;
        connect(op.button, &QPushButton::clicked, this, [this, handler] { run_exclusive([this, handler] { (this->*handler)(); }); });
    }
    connect(page->CBust_res, &QComboBox::activated, this, &TFglav::CBust_resChange);
    connect(page->CBint_scor, &QComboBox::activated, this, &TFglav::CBint_scorChange);
    connect(page->Eust_kol_step, &QLineEdit::textChanged, this, &TFglav::Eust_kol_stepChange);
    connect(page->Eust_por_step, &QLineEdit::textChanged, this, &TFglav::Eust_por_stepChange);
    connect(page->Eint_sysnum, &QLineEdit::textChanged, this, &TFglav::Eint_sysnumChange);
    page->UpDown_kolstep->on_changing = [this](int position) { UpDown_kolstepChangingEx(position); };
    page->UpDown_porstep->on_changing = [this](int position) { UpDown_porstepChangingEx(position); };
    page->UpDown_int_adr->on_changing = [this](int position) {
        UpDown_int_adrChanging();
        UpDown_int_adrChangingEx(position);
    };
}

void TFglav::TabSheet2Show() {
    TParametersPage& page = *TabSheet2;
    StatusBar1[kHintPanel]->setText(QStringLiteral(" Здесь можем менять параметры интерфейса и уставки"));

    page.Ecur_res->setText(QString::number(dev_.res));
    page.Ecur_res->repaint();
    page.Ecur_kolstep->setText(QString::number(dev_.kol_step));
    page.Ecur_porstep->setText(QString::number(dev_.por_step));

    page.CBust_res->setCurrentIndex(page.ust_res - kFirstRes);
    page.Eust_kol_step->setText(QString::number(page.ust_kol_step));
    page.Eust_por_step->setText(QString::number(page.ust_por_step));

    page.CBint_scor->setCurrentIndex(page.int_scor - 1);
    page.CBint_parity->setCurrentIndex(page.int_parity);
    page.CBint_stopbit->setCurrentIndex(page.int_stopbit - 1);
    page.Eint_sysnum->setText(QString::number(page.int_sysnum));

    page.Eint_cur_parity->setText(QString::number(settings_.parity));
    page.Eint_cur_stopbit->setText(QString::number(settings_.stopbit));
    page.Eint_cur_scor->setText(speed_text(settings_.scor));
    page.Eint_cur_sysnum->setText(QString::number(settings_.sysnum));

    show_pauses(settings_.scor);
    ListBox1->show();
}

// The speed table's row for a code; empty boxes for a code it has no row for.
void TFglav::show_pauses(unsigned code) {
    TParametersPage& page = *TabSheet2;
    if (!known_speed(code)) {
        for (QLineEdit* box : {page.Enastr_tout_bytes, page.Enastr_tout_before, page.Enastr_tout_after}) box->clear();
        return;
    }
    const SpeedRow& row = speed_row(code);
    page.Enastr_tout_bytes->setText(QString::number(row.byte_gap));
    page.Enastr_tout_before->setText(QString::number(row.pause_before));
    page.Enastr_tout_after->setText(QString::number(row.pause_after));
}

// --- Reads: one holding register each -------------------------------------

void TFglav::read_parameter(uint16_t start, const std::function<void()>& show_value) {
    master_->read_registers(fn::read_holding, start, 1);
    show_packets();
    const uint8_t code = master_->check_answer_holding(start, 1);
    if (code != rc::ok) {
        info(QString::fromStdString(packet_dump(code, ex_)));
        return;
    }
    show_value();
}

void TFglav::B_read_resClick() {
    read_parameter(reg::res, [this] {
        TabSheet2->Ecur_res->setText(QString::number(dev_.res));
        TabSheet2->Ecur_res->repaint();
    });
}

void TFglav::B_read_kolstepClick() {
    read_parameter(reg::kol_step, [this] { TabSheet2->Ecur_kolstep->setText(QString::number(dev_.kol_step)); });
}

void TFglav::B_read_porstepClick() {
    read_parameter(reg::por_step, [this] { TabSheet2->Ecur_porstep->setText(QString::number(dev_.por_step)); });
}

// The list follows the device; the choice to write and the pause boxes stay.
void TFglav::Bread_scorClick() {
    read_parameter(reg::speed, [this] {
        TabSheet2->CBint_scor->setCurrentIndex(known_speed(settings_.scor) ? settings_.scor - 1 : -1);
    });
}

void TFglav::Bread_parityClick() {
    read_parameter(reg::parity, [this] { TabSheet2->Eint_cur_parity->setText(QString::number(settings_.parity)); });
}

void TFglav::Bread_stopbitClick() {
    read_parameter(reg::stopbit, [this] { TabSheet2->Eint_cur_stopbit->setText(QString::number(settings_.stopbit)); });
}

void TFglav::Bread_sysnumClick() {
    read_parameter(reg::address, [this] { TabSheet2->Eint_cur_sysnum->setText(QString::number(settings_.sysnum)); });
}

// --- Writes -------------------------------------------------------------------

void TFglav::SB_izmresClick() {
    TParametersPage& page = *TabSheet2;
    const int index = page.CBust_res->currentIndex();
    if (index < 0) {
        messages_.show_message("не выбрано сопротивление ступени R");
        return;
    }
    const auto res = static_cast<uint8_t>(index + kFirstRes);
    master_->write_register(reg::res, res);
    show_packets();
    const uint8_t code = master_->check_answer_write(reg::res, 1);
    if (code != rc::ok) {
        info(QString::fromStdString(packet_dump(code, ex_)));
        return;
    }
    dev_.res = res;
    page.Ecur_res->setText(QString::number(res));
    page.Ecur_res->repaint();
    TabSheet1->LEres->setText(QString::number(res));
}

void TFglav::SBint_write_sysnumClick() {
    TParametersPage& page = *TabSheet2;
    const std::optional<uint64_t> typed = edit_number(page.Eint_sysnum);
    if (!typed) {
        messages_.show_message(kCannotConvert);
        return;
    }
    // An address the line cannot carry is refused before anything is sent.
    if (!in_range(*typed, kAddressMin, kAddressMax)) {
        messages_.show_message("адрес прибора должен быть от 1 до 247, а задан " + page.Eint_sysnum->text().toStdString() +
                               "; ничего не отправлено");
        return;
    }
    page.int_sysnum = static_cast<uint8_t>(*typed);
    master_->write_register(reg::address, page.int_sysnum);
    show_packets();
    // The reply comes from the address in use when the request went out.
    const uint8_t code = master_->check_answer_write(reg::address, 1);
    if (code != rc::ok) {
        info(QString::fromStdString(packet_dump(code, ex_)));
        return;
    }
    settings_.sysnum = page.int_sysnum;
    page.Eint_cur_sysnum->setText(QString::number(settings_.sysnum));
    Esysnum->setText(QString::number(settings_.sysnum));
    UpDown_adr->set_position(settings_.sysnum);
}

// --- Choices --------------------------------------------------------------------

void TFglav::CBust_resChange(int index) {
    if (index < 0) return;  // no entry: nothing to take
    TabSheet2->ust_res = static_cast<uint8_t>(index + kFirstRes);
}

// N and U are kept only within their up-down's range: a typed number beyond
// it is not stored, nor cut to 8 bits.
void TFglav::Eust_kol_stepChange() {
    const std::optional<uint64_t> n = edit_number(TabSheet2->Eust_kol_step);
    if (!n) {
        messages_.show_message(not_a_number(TabSheet2->Eust_kol_step));
        return;
    }
    if (in_range(*n, kStepsMin, kStepsMax)) TabSheet2->ust_kol_step = static_cast<uint8_t>(*n);
}

void TFglav::Eust_por_stepChange() {
    const std::optional<uint64_t> n = edit_number(TabSheet2->Eust_por_step);
    if (!n) {
        messages_.show_message(not_a_number(TabSheet2->Eust_por_step));
        return;
    }
    if (in_range(*n, kStepsMin, kStepsMax)) TabSheet2->ust_por_step = static_cast<uint8_t>(*n);
}

void TFglav::UpDown_kolstepChangingEx(int new_position) {
    if (in_range(static_cast<unsigned>(new_position), kStepsMin, kStepsMax))
        TabSheet2->ust_kol_step = static_cast<uint8_t>(new_position);
}

void TFglav::UpDown_porstepChangingEx(int new_position) {
    if (in_range(static_cast<unsigned>(new_position), kStepsMin, kStepsMax))
        TabSheet2->ust_por_step = static_cast<uint8_t>(new_position);
}

void TFglav::CBint_scorChange(int index) {
    if (index < 0) return;  // no entry: no row of the table to show
    TabSheet2->int_scor = static_cast<uint8_t>(index + 1);
    show_pauses(TabSheet2->int_scor);
}

// The address to write is kept only within 1..247; the write itself checks
// the edit's text again.
void TFglav::Eint_sysnumChange() {
    const std::optional<uint64_t> n = edit_number(TabSheet2->Eint_sysnum);
    if (!n) {
        messages_.show_message(not_a_number(TabSheet2->Eint_sysnum));
        return;
    }
    if (in_range(*n, kAddressMin, kAddressMax)) TabSheet2->int_sysnum = static_cast<uint8_t>(*n);
}

void TFglav::UpDown_int_adrChanging() {
    const std::optional<uint64_t> n = edit_number(TabSheet2->Eint_sysnum);
    if (n && in_range(*n, kAddressMin, kAddressMax)) TabSheet2->int_sysnum = static_cast<uint8_t>(*n);
}

void TFglav::UpDown_int_adrChangingEx(int new_position) {
    if (in_range(static_cast<unsigned>(new_position), kAddressMin, kAddressMax))
        TabSheet2->int_sysnum = static_cast<uint8_t>(new_position);
}
