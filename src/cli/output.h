#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "cli/record.h"

// Where a verb's results go: JSON Lines, or a table for people.
class Output {
public:
    Output(std::FILE* out, bool json) : out_(out), json_(json) {}

    // One result on its own (read): a JSON line, or one "key  value" line per field.
    void block(const Record& record);
    // One of a stream of results (scan, watch, set): a JSON line, or a table
    // row under a header of the first row's keys. A row of other keys (a
    // device that did not answer) is written as its "key=value" pairs.
    void row(const Record& record);
    // A line as it is (the CSV of watch).
    void line(const std::string& text);

private:
    std::FILE* out_;
    bool json_;
    std::vector<std::string> columns_;
    std::vector<std::size_t> widths_;
};
