/*
 * Turns a finished round into CSV rows sharing one timestamp; a device that answered without a
 * measurement is written as silent.
 */
#include "overview/overview_csv.h"

#include <QDateTime>

void append_round(ReadingsCsv& csv, const std::vector<OverviewRow>& rows) {
    const QDateTime now = QDateTime::currentDateTime();
    for (const OverviewRow& row : rows) {
        if (!row.silent && row.measured)
            csv.append(row.values, row.address, now);
        else
            csv.append_silent(row.address, now);
    }
}
