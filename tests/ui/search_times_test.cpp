// The times the searches print: elapsed times wrap like a time of day, and
// each form drops the units above its largest.
#include <gtest/gtest.h>

#include <functional>

#include "formats/search_times.h"
#include "fakes/row_name.h"

namespace {

// Each row pairs a call of a formatting function with the exact text it must give, blanks
// included, and a single test compares the two. The call is stored as a function, so it runs
// inside the test and not while the table is built.
struct TimeCase {
    const char* what;
    std::function<QString()> text;
    const char* expected;
};

class SearchTimes : public ::testing::TestWithParam<TimeCase> {};

TEST_P(SearchTimes, PrintAsTheSearchLinesShowThem) {
    EXPECT_EQ(GetParam().text().toStdString(), GetParam().expected);
}

// Units above the largest are dropped: 3'723'004 ms is 1 h 2 min 3.004 s and prints as 2:03:004,
// and 25 hours print as 01:00:00:000. GoogleTest allows no blanks in test names, so the
// descriptions go through row_name.
INSTANTIATE_TEST_SUITE_P(
    Rows, SearchTimes,
    ::testing::Values(
        TimeCase{"clock hours without a leading zero", [] { return clock_time_text(QTime(9, 5, 3, 7)); },
                 " 9:05:03:007  "},
        TimeCase{"clock afternoon", [] { return clock_time_text(QTime(14, 5, 12, 345)); }, " 14:05:12:345  "},
        TimeCase{"step under a second", [] { return step_time_text(351); }, " (0:351 мс)"},
        TimeCase{"step drops whole minutes", [] { return step_time_text(61'005); }, " (1:005 мс)"},
        TimeCase{"running total", [] { return running_total_text(61'005); }, "  всего: 1:01:005 "},
        TimeCase{"running total drops hours", [] { return running_total_text(3'723'004); }, "  всего: 2:03:004 "},
        TimeCase{"total", [] { return total_time_text(90'250); }, "  00:01:30:250 мс "},
        TimeCase{"total drops whole days", [] { return total_time_text(25LL * 3'600'000); }, "  01:00:00:000 мс "}),
    [](const auto& row) { return row_name(row.param.what); });

}  // namespace
