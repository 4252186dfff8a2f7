#include "settings/ini_document.h"

#include <algorithm>

#include "protocol/cp1251.h"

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

// The name of a section line, or nothing for any other line.
std::optional<std::string_view> section_name(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(line.substr(1, close - 1));
}

}  // namespace

void IniDocument::parse(std::string_view bytes) {
    lines_.clear();
    while (!bytes.empty()) {
        const auto lf = bytes.find('\n');
        if (lf == std::string_view::npos) {
            // A file cut off between the CR and the LF of its last line.
            const bool cr = bytes.back() == '\r';
            lines_.push_back({std::string(bytes.substr(0, bytes.size() - (cr ? 1 : 0))), cr ? "\r" : ""});
            break;
        }
        const bool crlf = lf > 0 && bytes[lf - 1] == '\r';
        const auto length = crlf ? lf - 1 : lf;
        lines_.push_back({std::string(bytes.substr(0, length)), std::string(bytes.substr(length, lf + 1 - length))});
        bytes.remove_prefix(lf + 1);
    }
}

std::string IniDocument::text() const {
    std::string out;
    for (const auto& line : lines_) out += line.text + line.eol;
    return out;
}

std::optional<IniDocument::Range> IniDocument::find_section(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = section_name(lines_[i].text);
        if (!name || !same_name(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && !section_name(lines_[end].text)) ++end;
        return Range{i + 1, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> IniDocument::find_key(Range range, std::string_view key) const {
    for (std::size_t i = range.begin; i < range.end; ++i) {
        const std::string_view line = lines_[i].text;
        const auto eq = line.find('=');
        // A comment line ("; k=1") never matches: its name starts with ';'.
        if (eq != std::string_view::npos && same_name(line.substr(0, eq), key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const {
    const auto range = find_section(section);
    if (!range) return std::nullopt;
    const auto at = find_key(*range, key);
    if (!at) return std::nullopt;
    const std::string_view line = lines_[*at].text;
    return std::string(trim(line.substr(line.find('=') + 1)));
}

void IniDocument::insert_line(std::size_t at, std::string text) {
    // A last line cut off without its line end (or with half of it) gets a
    // whole one before anything follows it.
    if (at > 0 && (lines_[at - 1].eol.empty() || lines_[at - 1].eol.back() != '\n')) lines_[at - 1].eol = new_line;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), std::string(new_line)});
}

void IniDocument::set_value(std::string_view section, std::string_view key, std::string_view value) {
    const auto range = find_section(section);
    if (!range) {
        if (!lines_.empty() && !trim(lines_.back().text).empty()) insert_line(lines_.size(), "");
        insert_line(lines_.size(), "[" + std::string(section) + "]");
        insert_line(lines_.size(), std::string(key) + "=" + std::string(value));
        return;
    }
    if (const auto at = find_key(*range, key)) {
        auto& text = lines_[*at].text;
        text = text.substr(0, text.find('=') + 1) + std::string(value);
        return;
    }
    std::size_t at = range->end;
    while (at > range->begin && trim(lines_[at - 1].text).empty()) --at;
    insert_line(at, std::string(key) + "=" + std::string(value));
}
