/*
 * Formats measured values, pulse counts and step positions for display, with the decimal ones
 * going through one shared locale.
 */
#include "formats/number_texts.h"

#include <QLocale>
#include <cmath>

namespace {
// The system's separators, but no thousands grouping: the texts are numbers
// as a format string prints them.
QLocale number_locale() {
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}
}  // namespace

QString measured_text(double value) { return QStringLiteral("%1").arg(number_locale().toString(value, 'f', 3), 8); }

QString general_number_text(double value) { return number_locale().toString(value, 'g', 15); }

QString pulse_text(uint32_t pulses) {
    // toUpper() binds to the digits alone, so " hex)" stays in lower case.
    return QString::number(pulses) + QStringLiteral("     (") +
           QStringLiteral("%1").arg(pulses, 8, 16, QLatin1Char('0')).toUpper() + QStringLiteral(" hex)");
}

QString step_text(uint8_t step, double tew, uint8_t res, StepBase base) {
    if (step > 0) return QStringLiteral(" ") + QString::number(step);
    if (res == 0) return kStepUnknownText;
    // With tew = 7 and res = 2 the quotient is 3.5: a click gives "3-4", the full query 4.5 and so
    // "4-5".
    const double from = tew / res + (base == StepBase::full_query ? 1 : 0);
    const auto n = static_cast<long long>(std::trunc(from));  // the integer part
    return QString::number(n) + QLatin1Char('-') + QString::number(n + 1);
}
