#pragma once
#include <QString>
#include <QTime>
#include <QtGlobal>

// The times the searches print. An elapsed time is printed as a time of day
// counted from midnight, so each form drops the units above its largest.

// " 9:05:03:007  ": the clock time of an address of the device search.
QString clock_time_text(const QTime& time);
// " (0:351 мс)": the time one address took.
QString step_time_text(qint64 elapsed_ms);
// "  всего: 1:01:005 ": the time since the search started, after each address.
QString running_total_text(qint64 elapsed_ms);
// "  00:01:30:250 мс ": the time the whole search took.
QString total_time_text(qint64 elapsed_ms);
// "14:05:12": the time of day in the system's long time format, without a zone.
QString time_of_day_text(const QTime& time);
