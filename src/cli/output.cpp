/*
 * Writes each record either as one JSON line or as aligned text, a choice fixed at construction.
 * The first table row sets the columns and their widths for the life of the object, and later rows
 * are compared with them. Both forms end in line(), which strips trailing blanks, adds the newline
 * and flushes.
 */
#include "cli/output.h"

#include <algorithm>

namespace {
// Characters, not bytes: the texts are UTF-8.
std::size_t text_width(const std::string& text) {
    // UTF-8 continuation bytes look like 10xxxxxx and are skipped, so a two-byte Cyrillic letter
    // counts once.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A text wider than its column still keeps two blanks from the next one.
std::string padded(const std::string& text, std::size_t width) {
    const std::size_t w = text_width(text);
    // With width 11, a text of 4 gets 7 blanks; one of 10 gets 2 and overruns by one.
    return text + std::string(w + 2 <= width ? width - w : 2, ' ');
}

bool same_keys(const Record& record, const std::vector<std::string>& columns) {
    if (record.size() != columns.size()) return false;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (record[i].key != columns[i]) return false;
    return true;
}
}  // namespace

void Output::block(const Record& record) {
    if (json_) {
        line(json_line(record));
        return;
    }
    std::size_t width = 0;
    for (const Field& f : record) width = std::max(width, text_width(f.key));
    for (const Field& f : record) line(padded(f.key, width + 2) + table_text(f));
}

void Output::row(const Record& record) {
    if (json_) {
        line(json_line(record));
        return;
    }
    if (columns_.empty()) {
        std::string header;
        for (const Field& f : record) {
            columns_.push_back(f.key);
            // A short first value must not fix a narrow column: the floor is 9 characters, or 29
            // for a time, the length of an rfc3339() text.
            widths_.push_back(
                std::max({text_width(f.key), text_width(table_text(f)), std::size_t{f.key == "time" ? 29u : 9u}}) + 2);
            header += padded(f.key, widths_.back());
        }
        line(header);
    }
    std::string text;
    if (same_keys(record, columns_)) {
        for (std::size_t i = 0; i < record.size(); ++i) text += padded(table_text(record[i]), widths_[i]);
    } else {
        for (const Field& f : record) text += (text.empty() ? "" : "  ") + f.key + "=" + table_text(f);
    }
    line(text);
}

void Output::line(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    std::fputs((trimmed + "\n").c_str(), out_);
    std::fflush(out_);
}
