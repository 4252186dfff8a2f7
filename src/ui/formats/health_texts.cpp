/*
 * Formats exchange counters and reply times as label texts, testing for a zero count first so that
 * no percentage divides by zero and no untimed reply shows a time.
 */
#include "formats/health_texts.h"

#include <QLocale>

double valid_percent(const ExchangeCounts& counts) {
    if (counts.requests == 0) return -1;
    return 100.0 * static_cast<double>(counts.valid) / static_cast<double>(counts.requests);
}

QString valid_percent_text(const ExchangeCounts& counts) {
    if (counts.requests == 0) return {};
    return QLocale::system().toString(valid_percent(counts), 'f', 1);
}

QString reply_ms_text(int64_t us, size_t timed) {
    if (timed == 0) return {};
    return QLocale::system().toString(static_cast<double>(us) / 1000.0, 'f', 1);
}

QString other_failures_text(const ExchangeCounts& counts) {
    QString text;
    for (size_t code = 0; code < counts.other.size(); ++code) {
        // The index is the result code; with 3 at index 4 and zeros elsewhere the text is "4: 3".
        if (!counts.other[code]) continue;
        if (!text.isEmpty()) text += QStringLiteral(", ");
        text += QStringLiteral("%1: %2").arg(code).arg(counts.other[code]);
    }
    return text.isEmpty() ? QStringLiteral("0") : text;
}
