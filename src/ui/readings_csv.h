#pragma once
#include <QDateTime>
#include <QFile>
#include <QString>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "protocol/append_file.h"
#include "protocol/device_state.h"

// The readings of each successful full query, one row each, appended to a
// CSV file as the session's readings rows: a header row when the file is
// new, the time to the millisecond. Each row reaches the file at once.
class ReadingsCsv {
public:
    // what: the file's role in the report of a failed write.
    explicit ReadingsCsv(std::string what = "файл показаний") : file_(std::move(what)) {}

    // Opens the file for appending, creating it if needed. Returns an empty
    // string, or why it could not be opened.
    QString open(const QString& path);
    bool is_open() const { return file_.is_open(); }
    void close() { file_.close(); }
    QString path() const { return QFile::decodeName(file_.path().c_str()); }
    // Where a failed write is told, once.
    void set_failure_report(AppendFile::Report report) { file_.set_report(std::move(report)); }

    void append(const TDeviceState& dev, uint8_t address);
    // A row for readings taken at `when`.
    void append(const TDeviceState& dev, uint8_t address, const QDateTime& when);
    // A row of a device that did not answer: its time and address, no values.
    void append_silent(uint8_t address, const QDateTime& when);

private:
    void write_line(const std::vector<std::string>& fields);

    AppendFile file_;
};
