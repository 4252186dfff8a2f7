/*
 * Turns floats and 16-bit words into fixed-width text for the pages.
 */
#include "U_main/number_texts.h"

#include <QLocale>

QString measured_text(float value) {
    // Padding goes on the left: 1.5 becomes three spaces and 1.500.
    return QStringLiteral("%1").arg(QLocale::system().toString(static_cast<double>(value), 'f', 3), 8);
}

QString hex_word(uint16_t value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper(); }
