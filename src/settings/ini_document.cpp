#include "settings/ini_document.h"

#include <algorithm>
#include <initializer_list>

#include "codec/cp1251.h"

namespace {

constexpr std::string_view blanks = " \t";
constexpr std::string_view new_line = "\r\n";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

bool same_name(std::string_view a, std::string_view b) {
    a = trim(a);
    b = trim(b);
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return cp1251_upper(static_cast<unsigned char>(x)) == cp1251_upper(static_cast<unsigned char>(y));
           });
}

// One line of the text: its text [begin, end) and its line end [end, next).
struct LineAt {
    std::size_t begin;
    std::size_t end;
    std::size_t next;
};

LineAt line_at(std::string_view t, std::size_t begin) {
    const auto lf = t.find('\n', begin);
    if (lf == std::string_view::npos) {
        // A last line without line end, or cut off between its CR and LF.
        const std::size_t end = t.size() > begin && t.back() == '\r' ? t.size() - 1 : t.size();
        return {begin, end, t.size()};
    }
    return {begin, lf > begin && t[lf - 1] == '\r' ? lf - 1 : lf, lf + 1};
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

struct SectionLine {
    LineAt line;
    std::string_view name;
};

// The next section line starting at or after pos, which is a line start.
// The scan jumps from one '[' to the next, so a file of millions of other
// lines costs one pass over its bytes.
std::optional<SectionLine> next_section_line(std::string_view t, std::size_t pos) {
    while (pos < t.size()) {
        const auto bracket = t.find('[', pos);
        if (bracket == std::string_view::npos) return std::nullopt;
        std::size_t start = bracket;
        while (start > pos && is_blank(t[start - 1])) --start;
        const bool first_on_line = start == pos || t[start - 1] == '\n';
        if (!first_on_line) {
            pos = line_at(t, bracket).next;
            continue;
        }
        const LineAt line = line_at(t, start);
        const auto close = t.substr(bracket, line.end - bracket).find(']');
        if (close != std::string_view::npos) return SectionLine{line, trim(t.substr(bracket + 1, close - 1))};
        pos = line.next;
    }
    return std::nullopt;
}

}  // namespace

void IniDocument::parse(std::string_view bytes) { text_.assign(bytes); }

std::string IniDocument::text() const { return text_; }

std::optional<IniDocument::Range> IniDocument::find_section(std::string_view section) const {
    const std::string_view t = text_;
    for (auto at = next_section_line(t, 0); at; at = next_section_line(t, at->line.next)) {
        if (!same_name(at->name, section)) continue;
        const auto following = next_section_line(t, at->line.next);
        return Range{at->line.next, following ? following->line.begin : t.size()};
    }
    return std::nullopt;
}

// The key's line within the range: (line begin, position of its '=').
std::optional<IniDocument::KeyLine> IniDocument::find_key(Range range, std::string_view key) const {
    const std::string_view t = text_;
    std::size_t pos = range.begin;
    while (pos < range.end) {
        const auto eq = t.find('=', pos);
        if (eq == std::string_view::npos || eq >= range.end) return std::nullopt;
        const auto lf = t.substr(pos, eq - pos).rfind('\n');
        const LineAt line = line_at(t, lf == std::string_view::npos ? pos : pos + lf + 1);
        // A comment line ("; k=1") never matches: its name starts with ';'.
        if (eq < line.end && same_name(t.substr(line.begin, eq - line.begin), key))
            return KeyLine{eq, line.end};
        pos = line.next;
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const {
    const auto range = find_section(section);
    if (!range) return std::nullopt;
    const auto at = find_key(*range, key);
    if (!at) return std::nullopt;
    return std::string(trim(std::string_view(text_).substr(at->eq + 1, at->end - at->eq - 1)));
}

void IniDocument::insert_lines(std::size_t at, std::initializer_list<std::string_view> lines) {
    // A last line cut off without its line end (or with half of it) gets a
    // whole one before anything follows it.
    std::string inserted;
    if (at > 0 && text_[at - 1] != '\n') inserted = text_[at - 1] == '\r' ? std::string_view("\n") : new_line;
    for (const auto line : lines) {
        inserted += line;
        inserted += new_line;
    }
    text_.insert(at, inserted);
}

bool IniDocument::last_line_blank() const {
    const std::string_view t = text_;
    const std::size_t search_end = t.back() == '\n' ? t.size() - 1 : t.size();
    const auto lf = t.substr(0, search_end).rfind('\n');
    const LineAt line = line_at(t, lf == std::string_view::npos ? 0 : lf + 1);
    return trim(t.substr(line.begin, line.end - line.begin)).empty();
}

void IniDocument::set_value(std::string_view section, std::string_view key, std::string_view value) {
    const std::string key_line = std::string(key) + "=" + std::string(value);
    const auto range = find_section(section);
    if (!range) {
        const std::string section_line = "[" + std::string(section) + "]";
        if (!text_.empty() && !last_line_blank())
            insert_lines(text_.size(), {"", section_line, key_line});
        else
            insert_lines(text_.size(), {section_line, key_line});
        return;
    }
    if (const auto at = find_key(*range, key)) {
        text_.replace(at->eq + 1, at->end - at->eq - 1, value);
        return;
    }
    // After the section's last non-blank line; line ends and blanks do not
    // count, a lone CR inside a line does.
    const std::string_view t = text_;
    std::size_t j = range->end;
    while (j > range->begin) {
        const char c = t[j - 1];
        const bool line_end_cr = c == '\r' && (j == t.size() || t[j] == '\n');
        if (!is_blank(c) && c != '\n' && !line_end_cr) break;
        --j;
    }
    insert_lines(j == range->begin ? range->begin : line_at(t, j - 1).next, {key_line});
}

bool IniDocument::remove_key(std::string_view section, std::string_view key) {
    const auto range = find_section(section);
    if (!range) return false;
    const auto at = find_key(*range, key);
    if (!at) return false;
    const std::string_view t = text_;
    const auto lf = t.substr(0, at->eq).rfind('\n');
    const std::size_t begin = lf == std::string_view::npos ? 0 : lf + 1;
    text_.erase(begin, line_at(t, begin).next - begin);
    return true;
}

std::vector<std::string> IniDocument::section_lines(std::string_view section) const {
    std::vector<std::string> lines;
    const auto range = find_section(section);
    if (!range) return lines;
    const std::string_view t = text_;
    for (std::size_t pos = range->begin; pos < range->end;) {
        const LineAt line = line_at(t, pos);
        lines.emplace_back(t.substr(line.begin, line.end - line.begin));
        pos = line.next;
    }
    return lines;
}
