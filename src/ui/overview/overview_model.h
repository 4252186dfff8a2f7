#pragma once
#include <QAbstractTableModel>
#include <vector>

#include "overview/overview_row.h"

// The rows of the line overview as a table: one row per device, the columns
// below. A device that did not answer its last read is shown grey, with the
// result of that read in the last column.
class OverviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { address, speed, name, version, percent, value, step, keys, last_answer, failures, last_failure,
                  column_count };

    explicit OverviewModel(const std::vector<OverviewRow>& rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The texts of a row, as the table shows them.
    static QString cell_text(const OverviewRow& row, int column);
    // A row's values have changed.
    void row_changed(int row);

private:
    const std::vector<OverviewRow>& rows_;
};
