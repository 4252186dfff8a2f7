#pragma once
#include <vector>

#include "overview/overview_row.h"
#include "readings_csv.h"

// The rows of a round of the line overview appended to a CSV file of the
// readings CSV's columns (--csv): one row per device, with its address, all
// at the time the round ended. A device that did not answer in the round
// gets its time and address and no values.
void append_round(ReadingsCsv& csv, const std::vector<OverviewRow>& rows);
