#pragma once
#include <QAbstractTableModel>
#include <functional>
#include <string>
#include <vector>

#include "overview/overview_row.h"
#include "settings/device_labels.h"

// The rows of the line overview as a table: one row per device, the columns
// below. A device that did not answer its last read is shown grey, with the
// result of that read in the last column. The first column is the user's
// name for the device ("название"), the one cell the user edits.
class OverviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { label, address, speed, name, version, percent, value, step, keys, last_answer, failures,
                  last_failure, column_count };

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

private:
    QString label_text(const OverviewRow& row) const;

    const std::vector<OverviewRow>& rows_;
    const DeviceLabels* labels_;
    SaveLabel save_label_;
};
