/*
 * Formats readings and silent-device rows as CSV lines and appends them to one file; rows that
 * come while the file is not open are dropped without a report.
 */
#include "readings_csv.h"

#include "session/readings_row.h"

namespace {
// Milliseconds keep their leading zeros, so 9 ms is written as ".009".
std::string time_text(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
}
}  // namespace

QString ReadingsCsv::open(const QString& path) {
    const std::string error = file_.open(QFile::encodeName(path).toStdString());
    if (!error.empty()) return QString::fromLocal8Bit(error.c_str());
    // Emptiness decides, not creation: an existing empty file gets the header too, and a file with
    // rows is continued without a second one.
    if (file_.is_empty()) write_line(readings_header());
    return {};
}

void ReadingsCsv::append(const TDeviceState& dev, uint8_t address) {
    append(dev, address, QDateTime::currentDateTime());
}

void ReadingsCsv::append(const TDeviceState& dev, uint8_t address, const QDateTime& when) {
    if (!file_.is_open()) return;
    write_line(readings_row(dev, address, time_text(when)));
}

void ReadingsCsv::append_silent(uint8_t address, const QDateTime& when) {
    if (!file_.is_open()) return;
    write_line(silent_readings_row(address, time_text(when)));
}

void ReadingsCsv::write_line(const std::vector<std::string>& fields) { file_.write(csv_line(fields) + '\n'); }
