/*
 * Checks the line-based document behind the settings file: text is parsed, looked up or changed by
 * section and key, and written out again. The governing rule is that whatever is not deliberately
 * changed returns byte for byte, including odd lines, mixed line ends and blanks. Lookup,
 * replacement and removal share one way of finding a key: the first match in the first section of
 * that name, ignoring case and outer blanks. The document works on Windows-1251 bytes, so Cyrillic
 * names appear here as hex escapes.
 */
#include "settings/ini_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

IniDocument parsed(const std::string& text) {
    IniDocument doc;
    doc.parse(text);
    return doc;
}

TEST(IniDocument, GivesBackWhatItReadByteForByte) {
    // The length 11 in the NUL row counts the literal's own terminating NUL, so that text ends in
    // a NUL after the last LF. The other rows cover a lone CR at the end, CR CR LF, and a line of
    // 200000 digits, which must not meet a fixed buffer.
    const std::string texts[] = {
        "",
        "\r\n",
        "[a]\r\nk=1\r\n",
        "[a]\nk=1\n\n; note\r\nodd line\n[b]\r\nx = y ",
        "k=1\r",
        std::string("[a]\0\r\nk=\0\n", 11),
        "[a]\r\nk=" + std::string(200000, '7'),
        "\n\n\r\r\n",
    };
    for (const auto& text : texts) EXPECT_EQ(parsed(text).text(), text);
}

// A value of nullopt means the key was not found, which differs from an empty string, the value of
// a line such as "k=".
struct LookupRow {
    const char* name;
    std::string text;
    std::string section, key;
    std::optional<std::string> value;
};

TEST(IniDocument, Lookup) {
    // Outer blanks are ignored both in the file and in the name asked for, but inner ones count. A
    // second section of the same name is not searched, even when the first lacks the key. "[b"
    // without its bracket opens no section, so the key after it still belongs to [a].
    const LookupRow rows[] = {
        {"plain", "[a]\r\nk=1\r\n", "a", "k", "1"},
        {"blanks around names and value", "[ a\t]\r\n\t k  =  1 \t\r\n", "a", "k", "1"},
        {"name with a leading blank written", "[a]\r\n RIT=0\r\n", "a", " RIT", "0"},
        {"name with a leading blank asked without", "[a]\r\n RIT=0\r\n", "a", "RIT", "0"},
        {"inner blanks count", "[a]\r\nIN PACKET=2\r\n", "a", "INPACKET", std::nullopt},
        {"letter case", "[Section]\r\nKey=1\r\n", "SECTION", "key", "1"},
        {"Cyrillic letter case", "[\xF1\xE2\xFF\xE7\xFC]\r\n\xED\xEE\xEC\xE5\xF0=3\r\n",
         "\xD1\xC2\xDF\xC7\xDC", "\xCD\xCE\xCC\xC5\xD0", "3"},
        {"other section", "[a]\r\nk=1\r\n[b]\r\n", "b", "k", std::nullopt},
        {"key before any section", "k=1\r\n[a]\r\n", "a", "k", std::nullopt},
        {"duplicate key: first", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "1"},
        {"duplicate section: first", "[a]\r\nj=1\r\n[a]\r\nk=2\r\n", "a", "k", std::nullopt},
        {"comment is no key", "[a]\r\n;k=1\r\n", "a", "k", std::nullopt},
        {"value with '='", "[a]\r\nk=1=2\r\n", "a", "k", "1=2"},
        {"empty value", "[a]\r\nk=\r\n", "a", "k", ""},
        {"no final line end", "[a]\r\nk=1", "a", "k", "1"},
        {"cut between CR and LF", "[a]\r\nk=1\r", "a", "k", "1"},
        {"half a section line", "[a]\r\n[b\r\nk=1\r\n", "a", "k", "1"},
        {"LF only", "[a]\nk=1\n", "a", "k", "1"},
    };
    for (const auto& row : rows) EXPECT_EQ(parsed(row.text).value(row.section, row.key), row.value) << row.name;
}

// Shared by the tests for setting and for removing; the removal rows leave the value empty because
// that test does not use it.
struct SetRow {
    const char* name;
    std::string before;
    std::string section, key, value;
    std::string after;
};

TEST(IniDocument, SetValue) {
    // Replacing keeps the text up to "=" and the line end; everything between goes, so "; old"
    // vanishes as part of the value. A new key goes after the section's last filled line and ends
    // in CR LF, and a last line without a full line end is completed first. A new section gets one
    // blank line before it, unless one is there already or the file is empty.
    const SetRow rows[] = {
        {"in place keeps key spelling, line end and neighbours", "; top\n[a]\n  K =5 ; old\nz=1\n", "a", "k", "7",
         "; top\n[a]\n  K =7\nz=1\n"},
        {"only the first of duplicates", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "3", "[a]\r\nk=3\r\nk=2\r\n"},
        {"missing key after the section's last line, before blank lines", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", "a",
         "k", "3", "[a]\r\nx=1\r\nk=3\r\n\r\n[b]\r\ny=2\r\n"},
        {"missing key in an empty section", "[a]\r\n[b]\r\n", "a", " RIT", "0", "[a]\r\n RIT=0\r\n[b]\r\n"},
        {"missing key after a last line without line end", "[a]\r\nx=1", "a", "k", "3", "[a]\r\nx=1\r\nk=3\r\n"},
        {"missing key after a last line cut after CR", "[a]\r\nx=1\r", "a", "k", "3", "[a]\r\nx=1\r\nk=3\r\n"},
        {"missing section into an empty file", "", "a", "k", "3", "[a]\r\nk=3\r\n"},
        {"missing section after a blank line: no second one", "[b]\r\ny=2\r\n\r\n", "a", "k", "3",
         "[b]\r\ny=2\r\n\r\n[a]\r\nk=3\r\n"},
        {"missing section after a cut-off line", "[b]\r\ny=2", "a", "k", "3", "[b]\r\ny=2\r\n\r\n[a]\r\nk=3\r\n"},
        {"key before any section is not the section's", "k=1\r\n[a]\r\n", "a", "k", "2", "k=1\r\n[a]\r\nk=2\r\n"},
        {"commented-out key stays", "[a]\r\n;k=1\r\n", "a", "k", "2", "[a]\r\n;k=1\r\nk=2\r\n"},
    };
    for (const auto& row : rows) {
        IniDocument doc = parsed(row.before);
        doc.set_value(row.section, row.key, row.value);
        EXPECT_EQ(doc.text(), row.after) << row.name;
        // Reading the value back shows that the changed line is the one a lookup finds, also where
        // duplicates follow.
        EXPECT_EQ(doc.value(row.section, row.key), row.value) << row.name;
    }
}

TEST(IniDocument, RemoveKey) {
    const SetRow rows[] = {
        {"the line with its own line end", "[a]\r\nx=1\nk = 2\r\ny=3\r\n", "a", "k", "", "[a]\r\nx=1\ny=3\r\n"},
        {"only the first of duplicates", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "", "[a]\r\nk=2\r\n"},
        {"the last line without line end", "[a]\r\nx=1\r\nk=2", "a", "k", "", "[a]\r\nx=1\r\n"},
        {"not in another section, nor in a comment", "[b]\r\nk=1\r\n[a]\r\n;k=2\r\n", "a", "k", "",
         "[b]\r\nk=1\r\n[a]\r\n;k=2\r\n"},
    };
    for (const auto& row : rows) {
        IniDocument doc = parsed(row.before);
        // The return value tells whether a line was removed, so the expectation is derived from
        // whether the text should change.
        EXPECT_EQ(doc.remove_key(row.section, row.key), row.before != row.after) << row.name;
        EXPECT_EQ(doc.text(), row.after) << row.name;
    }
}

TEST(IniDocument, SectionLines) {
    // Lines come without their line ends, a lone final CR included, but with their blanks, so " k
    // = 1 \r" gives " k = 1 ". Blank lines, comments and lines without "=" are handed over too. A
    // missing section and an empty one look the same.
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } rows[] = {
        {"[a]\r\nk=1\n\r\n; c\r\nodd\r\n[b]\r\nx=2\r\n", {"k=1", "", "; c", "odd"}},
        {"[b]\r\n[A]\r\n k = 1 \r", {" k = 1 "}},
        {"[a]\r\n", {}},
        {"[b]\r\nk=1\r\n", {}},
    };
    for (const auto& row : rows) EXPECT_EQ(parsed(row.text).section_lines("a"), row.lines) << row.text;
}

}  // namespace
