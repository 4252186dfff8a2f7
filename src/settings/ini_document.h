#pragma once
#include <optional>
#include <string>
#include <initializer_list>
#include <string_view>
#include <vector>

// An INI file held as its text, so that writing a key changes only that
// key's line (or adds one) and everything else - comments, unknown sections
// and keys, odd lines, each line's own line end - goes back to disk byte for
// byte.
//
// Names and values are raw bytes in the file's code page (Windows-1251).
// A section line is "[name]"; a key line is "name=value"; a line whose first
// non-blank character is ';' is a comment. Blanks (space, tab) around section
// names, key names and values do not count, and letters compare regardless of
// case, as a Windows INI reader does. Where a section or a key occurs twice,
// the first one counts, for reading and for writing. Key lines before the
// first section belong to no section and are never found.
class IniDocument {
public:
    void parse(std::string_view bytes);
    std::string text() const;

    // The value with the blanks around it removed, or nothing when the key
    // is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Replaces the value of an existing key in place (the line keeps its key
    // spelling and line end); a missing key is added after the last non-blank
    // line of its section; a missing section is added at the end of the file,
    // after a blank line. Lines added end in "\r\n".
    void set_value(std::string_view section, std::string_view key, std::string_view value);

    // Removes the key's first line in the section, with its line end. False
    // when the key is missing.
    bool remove_key(std::string_view section, std::string_view key);

    // The text of each line of the section as it is, without line ends:
    // blank lines, comments and odd lines too. Empty when it is missing.
    std::vector<std::string> section_lines(std::string_view section) const;

private:
    struct Range {
        std::size_t begin;  // the first byte after the section line
        std::size_t end;    // the start of the next section line, or the end
    };
    struct KeyLine {
        std::size_t eq;   // the key line's first '='
        std::size_t end;  // the end of its text, before the line end
    };

    std::optional<Range> find_section(std::string_view section) const;
    std::optional<KeyLine> find_key(Range range, std::string_view key) const;
    bool last_line_blank() const;
    void insert_lines(std::size_t at, std::initializer_list<std::string_view> lines);

    // The file as it is, byte for byte: memory stays of the order of the
    // file's size however many lines it has.
    std::string text_;
};
