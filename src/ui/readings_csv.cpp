#include "readings_csv.h"

#include <QDateTime>
#include <QLocale>

#include "formats/number_texts.h"

namespace {
QString time_text(const QDateTime& when) { return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

// The page's own text of a number, with a decimal point in place of the
// system's separator and without the padding.
QString plain_number(const QString& page_text) {
    QString text = page_text.trimmed();
    const QString point = QLocale::system().decimalPoint();
    if (point != QStringLiteral(".")) text.replace(point, QStringLiteral("."));
    return text;
}

QString csv_field(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
}  // namespace

QString ReadingsCsv::open(const QString& path) {
    const std::string error = file_.open(QFile::encodeName(path).toStdString());
    if (!error.empty()) return QString::fromLocal8Bit(error.c_str());
    if (file_.is_empty()) write_line(header());
    return {};
}

QStringList ReadingsCsv::header() {
    return {QStringLiteral("time"), QStringLiteral("address"), QStringLiteral("percent"), QStringLiteral("ohm"),
            QStringLiteral("step"), QStringLiteral("pulses"),  QStringLiteral("R"),       QStringLiteral("N"),
            QStringLiteral("U")};
}

QStringList ReadingsCsv::row(const TDeviceState& dev, uint8_t address, const QString& time) {
    return {time,
            QString::number(address),
            plain_number(measured_text(as_single(dev.izmproc))),
            plain_number(measured_text(as_single(dev.izmznach))),
            step_text(dev.step, dev.tew, dev.res, StepBase::full_query).trimmed(),
            QString::number(dev.izm_imp),
            QString::number(dev.res),
            QString::number(dev.kol_step),
            QString::number(dev.por_step)};
}

void ReadingsCsv::append(const TDeviceState& dev, uint8_t address) {
    append(dev, address, QDateTime::currentDateTime());
}

void ReadingsCsv::append(const TDeviceState& dev, uint8_t address, const QDateTime& when) {
    if (!file_.is_open()) return;
    write_line(row(dev, address, time_text(when)));
}

void ReadingsCsv::append_silent(uint8_t address, const QDateTime& when) {
    if (!file_.is_open()) return;
    QStringList fields(header().size());
    fields[0] = time_text(when);
    fields[1] = QString::number(address);
    write_line(fields);
}

void ReadingsCsv::write_line(const QStringList& fields) {
    QStringList quoted;
    for (const QString& f : fields) quoted << csv_field(f);
    file_.write((quoted.join(QLatin1Char(',')) + QLatin1Char('\n')).toStdString());
}
