/*
 * Presents the poller's rows to a table view without copying them: the model holds a reference to
 * the vector, so the vector must outlive it. Names come from the labels, health figures from the
 * counters, and the remaining cells from the row itself, each looked up when the view asks. The
 * view therefore learns of a change only through dataChanged, sent by row_changed(),
 * health_changed() and setData(). No signal announces added or removed rows, so the vector has to
 * keep its size while the model is in use.
 */
#include "overview/overview_model.h"

#include <QDateTime>

#include <QBrush>
#include <QPalette>
#include <array>

#include "formats/health_texts.h"
#include "formats/number_texts.h"
#include "link/speed_table.h"
#include "protocol/line_health.h"

namespace {
// Indexed by Column, so the order must follow the enum: label is 0 and p95_reply is 18, which
// makes 19 texts. A missing text at the end would still compile and leave an empty header.
const std::array<QString, OverviewModel::column_count> kHeaders = {
    QStringLiteral("название"), QStringLiteral("адрес"),   QStringLiteral("скорость"), QStringLiteral("имя"),
    QStringLiteral("версия"),  QStringLiteral("%"),        QStringLiteral("значение"),
    QStringLiteral("ступень"), QStringLiteral("K1/K2"),    QStringLiteral("последний ответ"),
    QStringLiteral("сбоев"),   QStringLiteral("последний сбой"),
    QStringLiteral("ответов, %"), QStringLiteral("нет ответа"), QStringLiteral("ошибок CRC"),
    QStringLiteral("исключений"), QStringLiteral("прочих сбоев"), QStringLiteral("медиана, мс"),
    QStringLiteral("95%, мс"),
};

const QString kLabelHint = QStringLiteral("название прибора: двойной щелчок или F2 — изменить");
// The health columns are the unbroken run from valid_share to the end of the enum; a column of
// another kind placed there would be sent to health_text().
bool is_health_column(int column) { return column >= OverviewModel::valid_share && column < OverviewModel::column_count; }

QString key_text(uint8_t closed) { return closed ? QStringLiteral("вкл") : QStringLiteral("выкл"); }
}  // namespace

OverviewModel::OverviewModel(const std::vector<OverviewRow>& rows, const DeviceLabels* labels, SaveLabel save_label,
                             QObject* parent)
    : QAbstractTableModel(parent), rows_(rows), labels_(labels), save_label_(std::move(save_label)) {}

QString OverviewModel::label_text(const OverviewRow& row) const {
    if (!labels_) return {};
    // A string_view need not end in a zero byte, so its length is passed along; fromUtf8 copies
    // the text.
    const std::string_view text = labels_->label(row.address);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int OverviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int OverviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : column_count; }

// Static, so it can serve only what the row itself holds: label and the health columns fall to the
// default and give an empty text. speed_code indexes speed_array unchecked and must be a valid
// position in it.
QString OverviewModel::cell_text(const OverviewRow& row, int column) {
    const TDeviceState& v = row.values;
    switch (column) {
        case address: return QString::number(row.address);
        case speed: return QString::number(speed_array[row.speed_code]);
        case name: return QString::fromStdString(row.name);
        case version: return QString::fromStdString(row.version);
        // The test is on measured, not on silent, so a device that has stopped answering can still
        // show the values it gave before, in grey.
        case percent: return row.measured ? measured_text(as_single(v.izmproc)).trimmed() : QString();
        case value:
            return row.measured ? measured_text(as_single(v.izmznach)).trimmed() + QStringLiteral(" ТЕ") : QString();
        case step: return row.measured ? step_text(v.step, v.tew, v.res, StepBase::full_query).trimmed() : QString();
        case keys: return row.keys_read ? key_text(v.key_K1) + QStringLiteral(" / ") + key_text(v.key_K2) : QString();
        case last_answer:
            if (!row.last_answer) return {};
            return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      row.last_answer->time_since_epoch())
                                                      .count())
                .toString(QStringLiteral("HH:mm:ss"));
        case failures: return QString::number(row.failures);
        case last_failure: return QString::fromStdString(row.failure_text);
        default: return {};
    }
}

QVariant OverviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const OverviewRow& row = rows_[static_cast<std::size_t>(index.row())];
    // The name cell answers its own roles first. The others, such as the sort role and the grey of
    // a silent row, break out to the switch below, which treats them as for the other columns.
    if (index.column() == label) {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
            case Qt::AccessibleTextRole: return label_text(row);
            case Qt::ToolTipRole:
            // With no labels there is nothing to edit, so the hint is left out.
            case Qt::AccessibleDescriptionRole: return labels_ ? kLabelHint : QVariant();
            case Qt::TextAlignmentRole: return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
            default: break;
        }
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return is_health_column(index.column()) ? health_text(row, index.column()) : cell_text(row, index.column());
        case kSortRole: return sort_value(row, index.column());
        case Qt::ForegroundRole:
            // The disabled text colour is taken from the palette at each request, so it follows
            // the current theme.
            if (row.silent) return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == name || index.column() == version || index.column() == last_failure ||
                index.column() == other_failures)
                return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        default: return {};
    }
}

QVariant OverviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < column_count ? kHeaders[static_cast<std::size_t>(section)] : QVariant();
    // Row headers count from one: section 0 shows "1".
    return QString::number(section + 1);
}

Qt::ItemFlags OverviewModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Both are needed: labels_ to show the name and save_label_ to store a new one.
    if (index.isValid() && index.column() == label && labels_ && save_label_) f |= Qt::ItemIsEditable;
    return f;
}

bool OverviewModel::setData(const QModelIndex& index, const QVariant& edited, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != label || index.row() >= rowCount() ||
        !save_label_)
        return false;
    const uint8_t device = rows_[static_cast<std::size_t>(index.row())].address;
    // The model keeps no copy of the name. After a successful save the view asks again and
    // label_text() reads it from the labels, so the save has to update them before it returns. On
    // failure the cell goes on showing the old name.
    if (!save_label_(device, edited.toString().toStdString())) return false;
    emit dataChanged(index, index);
    return true;
}

QString OverviewModel::health_text(const OverviewRow& row, int column) const {
    // Counters are kept per address and speed, and the lookup takes the speed from speed_array,
    // not its code. With no counters set, or none for this device, the cell stays empty.
    const DeviceHealth* d = health_ ? health_->device(row.address, speed_array[row.speed_code]) : nullptr;
    if (!d) return {};
    const ExchangeCounts& c = d->counts;
    switch (column) {
        case valid_share: return valid_percent_text(c);
        case no_reply: return QString::number(c.no_reply);
        case crc: return QString::number(c.crc);
        case exceptions: return QString::number(c.exceptions);
        case other_failures: return other_failures_text(c);
        case median_reply: {
            // The sample count goes along with the figure, so the formatter can tell a median of
            // no replies from a measured one.
            const ReplyTimeFigures f = d->times.figures();
            return reply_ms_text(f.median_us, f.count);
        }
        case p95_reply: {
            const ReplyTimeFigures f = d->times.figures();
            return reply_ms_text(f.p95_us, f.count);
        }
        default: return {};
    }
}

// Gives raw values where the shown text would order wrongly: as text, address 10 would come before
// 9. Columns with no case of their own use their cell text.
QVariant OverviewModel::sort_value(const OverviewRow& row, int column) const {
    switch (column) {
        case label: return label_text(row);
        case address: return row.address;
        case speed: return speed_array[row.speed_code];
        case failures: return row.failures;
        case last_answer:
            // Uses the clock's full count, so two answers within the same second, which show the
            // same HH:mm:ss, still differ.
            return row.last_answer ? QVariant::fromValue<qint64>(row.last_answer->time_since_epoch().count()) : QVariant(0);
        default: break;
    }
    if (!is_health_column(column)) return cell_text(row, column);
    const DeviceHealth* d = health_ ? health_->device(row.address, speed_array[row.speed_code]) : nullptr;
    if (!d) return -1;
    const ExchangeCounts& c = d->counts;
    switch (column) {
        case valid_share: return valid_percent(c);
        case no_reply: return QVariant::fromValue<qulonglong>(c.no_reply);
        case crc: return QVariant::fromValue<qulonglong>(c.crc);
        case exceptions: return QVariant::fromValue<qulonglong>(c.exceptions);
        case other_failures: return QVariant::fromValue<qulonglong>(c.other_failures());
        case median_reply: return QVariant::fromValue<qlonglong>(d->times.figures().median_us);
        case p95_reply: return QVariant::fromValue<qlonglong>(d->times.figures().p95_us);
        default: return {};
    }
}

void OverviewModel::health_changed() {
    // An empty table has no last row, and index(-1, ...) would give an invalid corner for the
    // signal.
    if (rowCount() == 0) return;
    emit dataChanged(index(0, valid_share), index(rowCount() - 1, column_count - 1));
}

// Takes an index into the poller's rows, not a position in a sorted view. An index out of range is
// ignored.
void OverviewModel::row_changed(int row) {
    if (row < 0 || row >= rowCount()) return;
    // The name is not the poller's: an editor open over it keeps what the
    // user is typing while the row's readings change.
    emit dataChanged(index(row, label + 1), index(row, column_count - 1));
}
