// The parameters page: reading R, N, U and the interface parameters, writing
// R and the device address, and the pauses of a speed.
#include "pages/parameters_controller.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <limits>
#include <optional>

#include "session/device_exchange.h"
#include "shared/packet_monitor.h"
#include "pages/parameters_page.h"
#include "widgets/up_down.h"
#include "link/speed_table.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "session/setting_writes.h"

namespace {
constexpr int kFirstRes = setting_range::res_min;  // CBust_res lists R from its lowest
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

ParametersController::ParametersController(TParametersPage& page, WindowContext& ctx, QLineEdit* readings_res,
                                           std::function<void()> address_written)
    : page_(page), ctx_(ctx), readings_res_(readings_res), address_written_(std::move(address_written)) {
    connect_page();
}

void ParametersController::connect_page() {
    const struct {
        QPushButton* button;
        void (ParametersController::*handler)();
    } kOperations[] = {
        {page_.B_read_res, &ParametersController::B_read_resClick},
        {page_.B_read_kolstep, &ParametersController::B_read_kolstepClick},
        {page_.B_read_porstep, &ParametersController::B_read_porstepClick},
        {page_.Bread_scor, &ParametersController::Bread_scorClick},
        {page_.Bread_parity, &ParametersController::Bread_parityClick},
        {page_.Bread_stopbit, &ParametersController::Bread_stopbitClick},
        {page_.Bread_sysnum, &ParametersController::Bread_sysnumClick},
        {page_.SB_izmres, &ParametersController::SB_izmresClick},
        {page_.SBint_write_sysnum, &ParametersController::SBint_write_sysnumClick},
    };
    for (const auto& op : kOperations) {
        const auto handler = op.handler;
        QObject::connect(op.button, &QPushButton::clicked, &page_, ctx_.exclusive([this, handler] { (this->*handler)(); }));
    }
    QObject::connect(page_.CBust_res, &QComboBox::activated, &page_, [this](int index) { CBust_resChange(index); });
    QObject::connect(page_.CBint_scor, &QComboBox::activated, &page_, [this](int index) { CBint_scorChange(index); });
    QObject::connect(page_.Eust_kol_step, &QLineEdit::textChanged, &page_, [this] { Eust_kol_stepChange(); });
    QObject::connect(page_.Eust_por_step, &QLineEdit::textChanged, &page_, [this] { Eust_por_stepChange(); });
    QObject::connect(page_.Eint_sysnum, &QLineEdit::textChanged, &page_, [this] { Eint_sysnumChange(); });
    page_.UpDown_kolstep->on_changing = [this](int position) { UpDown_kolstepChangingEx(position); };
    page_.UpDown_porstep->on_changing = [this](int position) { UpDown_porstepChangingEx(position); };
    page_.UpDown_int_adr->on_changing = [this](int position) {
        UpDown_int_adrChanging();
        UpDown_int_adrChangingEx(position);
    };
}

void ParametersController::TabSheet2Show() {
    ctx_.monitor.set_hint(QStringLiteral(" Здесь можем менять параметры интерфейса и уставки"));

    page_.Ecur_res->setText(QString::number(ctx_.core.dev.res));
    page_.Ecur_res->repaint();
    page_.Ecur_kolstep->setText(QString::number(ctx_.core.dev.kol_step));
    page_.Ecur_porstep->setText(QString::number(ctx_.core.dev.por_step));

    page_.CBust_res->setCurrentIndex(page_.ust_res - kFirstRes);
    page_.Eust_kol_step->setText(QString::number(page_.ust_kol_step));
    page_.Eust_por_step->setText(QString::number(page_.ust_por_step));

    page_.CBint_scor->setCurrentIndex(page_.int_scor - 1);
    page_.CBint_parity->setCurrentIndex(page_.int_parity);
    page_.CBint_stopbit->setCurrentIndex(page_.int_stopbit - 1);
    page_.Eint_sysnum->setText(QString::number(page_.int_sysnum));

    // The device's interface as it last reported it; where it has not yet,
    // the PC side's settings, at which it answers.
    const TDeviceState& dev = ctx_.core.dev;
    const TLinkSettings& pc = ctx_.core.settings;
    page_.Eint_cur_parity->setText(QString::number(dev.reported_parity.value_or(pc.parity)));
    page_.Eint_cur_stopbit->setText(QString::number(dev.reported_stopbit.value_or(pc.stopbit)));
    page_.Eint_cur_scor->setText(speed_text(dev.reported_scor.value_or(pc.scor())));
    page_.Eint_cur_sysnum->setText(QString::number(dev.reported_sysnum.value_or(pc.sysnum)));

    show_pauses(dev.reported_scor.value_or(pc.scor()));
    ctx_.monitor.info_list()->show();
}

// The speed table's row for a code; empty boxes for a code it has no row for.
void ParametersController::show_pauses(unsigned code) {
    if (!known_speed(code)) {
        for (QLineEdit* box : {page_.Enastr_tout_bytes, page_.Enastr_tout_before, page_.Enastr_tout_after}) box->clear();
        return;
    }
    const SpeedRow& row = speed_row(code);
    page_.Enastr_tout_bytes->setText(QString::number(row.byte_gap));
    page_.Enastr_tout_before->setText(QString::number(row.pause_before));
    page_.Enastr_tout_after->setText(QString::number(row.pause_after));
}

// --- Reads: one holding register each -------------------------------------

void ParametersController::read_parameter(uint16_t start, const std::function<void()>& show_value) {
    if (ctx_.exchange.read(ctx_.device(), fn::read_holding, start, 1) == rc::ok) show_value();
}

void ParametersController::B_read_resClick() {
    read_parameter(reg::res, [this] {
        page_.Ecur_res->setText(QString::number(ctx_.core.dev.res));
        page_.Ecur_res->repaint();
    });
}

void ParametersController::B_read_kolstepClick() {
    read_parameter(reg::kol_step, [this] { page_.Ecur_kolstep->setText(QString::number(ctx_.core.dev.kol_step)); });
}

void ParametersController::B_read_porstepClick() {
    read_parameter(reg::por_step, [this] { page_.Ecur_porstep->setText(QString::number(ctx_.core.dev.por_step)); });
}

// The list follows the device; the choice to write and the pause boxes stay.
void ParametersController::Bread_scorClick() {
    read_parameter(reg::speed, [this] {
        const unsigned code = ctx_.core.dev.reported_scor.value_or(0);
        page_.CBint_scor->setCurrentIndex(known_speed(code) ? static_cast<int>(code) - 1 : -1);
    });
}

void ParametersController::Bread_parityClick() {
    read_parameter(reg::parity, [this] { page_.Eint_cur_parity->setText(QString::number(ctx_.core.dev.reported_parity.value_or(0))); });
}

void ParametersController::Bread_stopbitClick() {
    read_parameter(reg::stopbit, [this] { page_.Eint_cur_stopbit->setText(QString::number(ctx_.core.dev.reported_stopbit.value_or(0))); });
}

void ParametersController::Bread_sysnumClick() {
    read_parameter(reg::address,
                   [this] { page_.Eint_cur_sysnum->setText(QString::number(ctx_.core.dev.reported_sysnum.value_or(0))); });
}

// --- Writes -------------------------------------------------------------------

void ParametersController::SB_izmresClick() {
    const int index = page_.CBust_res->currentIndex();
    if (index < 0) {
        ctx_.messages.show_message("не выбрано сопротивление ступени R");
        return;
    }
    const auto res = static_cast<uint8_t>(index + kFirstRes);
    if (write_res(ctx_.exchange, ctx_.device(), res) != rc::ok) return;
    page_.Ecur_res->setText(QString::number(res));
    page_.Ecur_res->repaint();
    readings_res_->setText(QString::number(res));
}

void ParametersController::SBint_write_sysnumClick() {
    const std::optional<uint64_t> typed = edit_number(page_.Eint_sysnum);
    if (!typed) {
        ctx_.messages.show_message(kCannotConvert);
        return;
    }
    // An address the line cannot carry is refused before anything is sent.
    if (!in_range(*typed, kAddressMin, kAddressMax)) {
        ctx_.messages.show_message("адрес прибора должен быть от 1 до 247, а задан " + page_.Eint_sysnum->text().toStdString() +
                               "; ничего не отправлено");
        return;
    }
    page_.int_sysnum = static_cast<uint8_t>(*typed);
    // The reply comes from the address in use when the request went out.
    if (write_address(ctx_.exchange, ctx_.device(), page_.int_sysnum) != rc::ok) return;
    ctx_.core.settings.sysnum = page_.int_sysnum;
    page_.Eint_cur_sysnum->setText(QString::number(ctx_.core.settings.sysnum));
    address_written_();
}

// --- Choices --------------------------------------------------------------------

void ParametersController::CBust_resChange(int index) {
    if (index < 0) return;  // no entry: nothing to take
    page_.ust_res = static_cast<uint8_t>(index + kFirstRes);
}

// A typed number beyond the range is not stored, nor cut to 8 bits.
void ParametersController::keep_typed_number(const QLineEdit* edit, unsigned low, unsigned high, uint8_t& kept) {
    const std::optional<uint64_t> n = edit_number(edit);
    if (!n) {
        ctx_.messages.show_message(not_a_number(edit));
        return;
    }
    if (in_range(*n, low, high)) kept = static_cast<uint8_t>(*n);
}

// N and U are kept only within their up-down's range.
void ParametersController::Eust_kol_stepChange() {
    keep_typed_number(page_.Eust_kol_step, kStepsMin, kStepsMax, page_.ust_kol_step);
}

void ParametersController::Eust_por_stepChange() {
    keep_typed_number(page_.Eust_por_step, kStepsMin, kStepsMax, page_.ust_por_step);
}

void ParametersController::UpDown_kolstepChangingEx(int new_position) {
    if (in_range(static_cast<unsigned>(new_position), kStepsMin, kStepsMax))
        page_.ust_kol_step = static_cast<uint8_t>(new_position);
}

void ParametersController::UpDown_porstepChangingEx(int new_position) {
    if (in_range(static_cast<unsigned>(new_position), kStepsMin, kStepsMax))
        page_.ust_por_step = static_cast<uint8_t>(new_position);
}

void ParametersController::CBint_scorChange(int index) {
    if (index < 0) return;  // no entry: no row of the table to show
    page_.int_scor = static_cast<uint8_t>(index + 1);
    show_pauses(page_.int_scor);
}

// The address to write is kept only within 1..247; the write itself checks
// the edit's text again.
void ParametersController::Eint_sysnumChange() {
    keep_typed_number(page_.Eint_sysnum, kAddressMin, kAddressMax, page_.int_sysnum);
}

void ParametersController::UpDown_int_adrChanging() {
    const std::optional<uint64_t> n = edit_number(page_.Eint_sysnum);
    if (n && in_range(*n, kAddressMin, kAddressMax)) page_.int_sysnum = static_cast<uint8_t>(*n);
}

void ParametersController::UpDown_int_adrChangingEx(int new_position) {
    if (in_range(static_cast<unsigned>(new_position), kAddressMin, kAddressMax))
        page_.int_sysnum = static_cast<uint8_t>(new_position);
}
