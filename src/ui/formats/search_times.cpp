/*
 * Prints clock times and elapsed milliseconds by mapping the latter onto a QTime and letting
 * format strings pick the units.
 */
#include "formats/search_times.h"

#include <QLocale>

namespace {
constexpr qint64 kMsPerDay = 24LL * 60 * 60 * 1000;

// The second modulo brings negatives into range, since % keeps the sign: -1 becomes 86399999. A
// full day wraps to 0, so the result always fits an int and is a valid QTime.
QTime as_time_of_day(qint64 elapsed_ms) {
    const qint64 ms = ((elapsed_ms % kMsPerDay) + kMsPerDay) % kMsPerDay;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}
}  // namespace

QString clock_time_text(const QTime& time) {
    return QLatin1Char(' ') + time.toString(QStringLiteral("h:mm:ss:zzz")) + QStringLiteral("  ");
}

QString step_time_text(qint64 elapsed_ms) {
    return QStringLiteral(" (") + as_time_of_day(elapsed_ms).toString(QStringLiteral("s:zzz")) +
           QStringLiteral(" мс)");
}

QString running_total_text(qint64 elapsed_ms) {
    return QStringLiteral("  всего: ") + as_time_of_day(elapsed_ms).toString(QStringLiteral("m:ss:zzz")) +
           QLatin1Char(' ');
}

QString total_time_text(qint64 elapsed_ms) {
    return QStringLiteral("  ") + as_time_of_day(elapsed_ms).toString(QStringLiteral("hh:mm:ss:zzz")) +
           QStringLiteral(" мс ");
}

QString time_of_day_text(const QTime& time) {
    // Some systems' long format carries a time zone; the searches print none.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Removing the zone letter can leave a space at the end, hence trimmed() below.
    format.remove(QLatin1Char('t'));
    return QLocale::system().toString(time, format.trimmed());
}
