#pragma once
#include <QAbstractTableModel>
#include <functional>
#include <string>
#include <vector>

#include "overview/overview_row.h"
#include "settings/device_labels.h"

class LineHealth;

// The rows of the line overview as a table: one row per device, the columns
// below. A device that did not answer its last read is shown grey, with the
// result of that read in the column "последний сбой". The first column is
// the user's name for the device ("название"), the one cell the user edits;
// the line's health counters of each device (at its address and speed)
// follow the rest.
class OverviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { label, address, speed, name, version, percent, value, step, keys, last_answer, failures,
                  last_failure, valid_share, no_reply, crc, exceptions, other_failures, median_reply, p95_reply,
                  column_count };
    // What a column sorts by: numbers for the numeric columns.
    static constexpr int kSortRole = Qt::UserRole;

    // Saves a device's new label; false when it could not be saved.
    using SaveLabel = std::function<bool(uint8_t address, const std::string& label)>;

    // Without labels the name column stays empty and cannot be edited.
    explicit OverviewModel(const std::vector<OverviewRow>& rows, const DeviceLabels* labels = nullptr,
                           SaveLabel save_label = {}, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& edited, int role) override;

    // The texts of a row, as the table shows them.
    static QString cell_text(const OverviewRow& row, int column);
    // A row's values read from the device have changed (not its name).
    void row_changed(int row);
    // The counters the health columns show; null: the columns stay empty.
    void set_health(const LineHealth* health) { health_ = health; }
    // The counters have changed (a reset): every row's health columns.
    void health_changed();
    // The text of a health column for a row.
    QString health_text(const OverviewRow& row, int column) const;

private:
    QString label_text(const OverviewRow& row) const;
    QVariant sort_value(const OverviewRow& row, int column) const;

    const std::vector<OverviewRow>& rows_;
    const DeviceLabels* labels_;
    SaveLabel save_label_;
    const LineHealth* health_ = nullptr;
};
