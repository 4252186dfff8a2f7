#pragma once
#include <QString>
#include <cstdint>
#include <optional>

#include "protocol/line_health.h"

// The health counters as the windows show them.

// "97,5": valid replies of the requests, in %; empty before any request.
QString valid_percent_text(const ExchangeCounts& counts);
// "12,4": a reply time in milliseconds, one decimal; empty when no reply was timed.
QString reply_ms_text(int64_t us, size_t timed);
// Valid replies of the requests in %, for sorting; -1 before any request.
double valid_percent(const ExchangeCounts& counts);
// "7: 2, 8: 1": the other failures by result code; "0" when there are none.
QString other_failures_text(const ExchangeCounts& counts);
