#pragma once
#include <QFile>
#include <QString>
#include <vector>

#include "overview/overview_row.h"

// The rows of each round of the line overview appended to a CSV file, with
// the columns and number conventions of the readings CSV (--csv): one row per
// device per round, with its address. A device that did not answer in the
// round gets its time and address and empty values.
class OverviewCsv {
public:
    // Opens for appending, creating the file if needed; the header goes into
    // a new file. Returns an empty string, or why it could not be opened.
    QString open(const QString& path);
    bool is_open() const { return file_.isOpen(); }
    void close() { file_.close(); }
    QString path() const { return file_.fileName(); }

    void append_round(const std::vector<OverviewRow>& rows);

private:
    void write_line(const QStringList& fields);

    QFile file_;
};
