#include "overview/overview_csv.h"

#include "readings_csv.h"

namespace {
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");  // as in the readings CSV

QString csv_field(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
}  // namespace

QString OverviewCsv::open(const QString& path) {
    file_.close();
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return path + QStringLiteral(": ") + file_.errorString();
    if (file_.size() == 0) write_line(ReadingsCsv::header());
    return {};
}

void OverviewCsv::append_round(const std::vector<OverviewRow>& rows) {
    if (!file_.isOpen()) return;
    const QString time = QDateTime::currentDateTime().toString(kTimeFormat);
    for (const OverviewRow& row : rows) {
        if (!row.silent && row.measured) {
            write_line(ReadingsCsv::row(row.values, row.address, time));
            continue;
        }
        QStringList fields = ReadingsCsv::header();
        for (QString& f : fields) f.clear();
        fields[0] = time;
        fields[1] = QString::number(row.address);
        write_line(fields);
    }
}

void OverviewCsv::write_line(const QStringList& fields) {
    QStringList quoted;
    for (const QString& f : fields) quoted << csv_field(f);
    file_.write((quoted.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
}
