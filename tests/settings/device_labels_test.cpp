/*
 * Checks how the names given to device addresses are read from the [приборы] section, changed
 * there and kept in memory. The file tests go through SettingsFile and compare the file's whole
 * text after each save, so a change to any neighbouring line shows. The section tests run the same
 * reading and writing on an IniDocument alone, without a file. Expected texts are written in UTF-8
 * and converted, since the file itself is in Windows-1251. An empty label means removal
 * throughout.
 */
#include "settings/device_labels.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "codec/cp1251.h"
#include "settings/device_labels_section.h"
#include "settings/settings_file.h"
#include "ini_file_fixture.h"

namespace {

namespace fs = std::filesystem;

class DeviceLabelsFile : public IniFileFixture {
protected:
    // Each call gives a new SettingsFile on the same path, which stands for a new start of the
    // program; open_or_create must run before its labels mean anything.
    SettingsFile settings() { return SettingsFile(path, link, dev, selections); }

    TLinkSettings link;
    TDeviceState dev;
    NoLinkSelections selections;
};

std::map<uint8_t, std::string> labels_of(const SettingsFile& file) { return file.device_labels().all(); }

// Every key the close writes, with the values it loads, so that the close
// leaves these lines as they are.
const std::string kOtherSections =
    "; настройки ТОРЕМ\r\n"
    "[связь]\r\n"
    "ПОРТ=1\r\n"
    "НОМЕР=5\n"
    "СКОРОСТЬ=9600\r\n"
    "ПАРИТЕТ=0\r\n"
    "СТОПБИТ=1\r\n"
    "ПЕРИОД ОПРОСА=1\r\n"
    "[порты]\r\n"
    "COM1=/dev/ttyS4\r\n"
    "[таймауты]\r\n"
    "В ПАКЕТЕ=2\r\n"
    "ПАУЗА=5\r\n";

TEST_F(DeviceLabelsFile, LabelsSurviveSaveAndReloadInWindows1251) {
    write(kOtherSections);
    {
        // The inner scope ends this object before the reload, so the second one can know the
        // labels only from the file.
        auto file = settings();
        ASSERT_TRUE(file.open_or_create());
        EXPECT_TRUE(file.device_labels().empty());
        ASSERT_TRUE(file.save_device_label(12, "насос 3, щит 2"));
        // The outer blanks and the tab are dropped on saving, while Ё, №, the dash and the
        // quotation marks have Windows-1251 codes and come back whole.
        ASSERT_TRUE(file.save_device_label(5, "  Ёмкость №1 — ввод «А»\t"));
        ASSERT_TRUE(file.save_device_label(247, "последний"));
        ASSERT_TRUE(file.save_settings(false));
        // The map is ordered by address, but the file keeps the order of saving: 12, 5, 247.
        EXPECT_EQ(labels_of(file), (std::map<uint8_t, std::string>{
                                       {5, "Ёмкость №1 — ввод «А»"}, {12, "насос 3, щит 2"}, {247, "последний"}}));
    }
    // The other sections as they were, the link keys written by the close,
    // the new section at the end in the file's code page.
    EXPECT_EQ(read_raw(), utf8_to_cp1251(kOtherSections +
                                         "\r\n[приборы]\r\n12=насос 3, щит 2\r\n5=Ёмкость №1 — ввод «А»\r\n"
                                         "247=последний\r\n"));

    auto reloaded = settings();
    ASSERT_TRUE(reloaded.open_or_create());
    EXPECT_EQ(labels_of(reloaded), (std::map<uint8_t, std::string>{
                                       {5, "Ёмкость №1 — ввод «А»"}, {12, "насос 3, щит 2"}, {247, "последний"}}));
    EXPECT_TRUE(reloaded.device_label_notices().empty());

    // Renamed in place, taken away, the rest untouched.
    const std::string before = read();
    ASSERT_TRUE(reloaded.save_device_label(12, "насос 4"));
    // An empty label deletes the whole line with its line end, rather than leaving "5=" behind.
    ASSERT_TRUE(reloaded.save_device_label(5, ""));
    std::string expected = before;
    expected.replace(expected.find("насос 3, щит 2"), std::string("насос 3, щит 2").size(), "насос 4");
    // The size is that of the complete line in UTF-8 bytes, CR LF included, because read() gives
    // UTF-8 and std::string counts bytes.
    expected.erase(expected.find("5=Ёмкость"), std::string("5=Ёмкость №1 — ввод «А»\r\n").size());
    EXPECT_EQ(read(), expected);
    EXPECT_EQ(labels_of(reloaded), (std::map<uint8_t, std::string>{{12, "насос 4"}, {247, "последний"}}));
}

TEST_F(DeviceLabelsFile, ABrokenLineIsToldOnceAndSurvivesASave) {
    // Three lines here yield no label: one without "=", one with an address out of range and one
    // repeating an address. The last of the file has no line end, which the saves must also leave
    // alone.
    const std::string file_text = kOtherSections +
                                  "[приборы]\r\n"
                                  "; щит 2\r\n"
                                  "12=насос 3\r\n"
                                  "насос без адреса\r\n"
                                  "300=вне диапазона\n"
                                  "12=второй раз\r\n"
                                  "\r\n"
                                  "[прочее]\r\n"
                                  "x=1";
    write(file_text);
    auto file = settings();
    ASSERT_TRUE(file.open_or_create());
    EXPECT_EQ(labels_of(file), (std::map<uint8_t, std::string>{{12, "насос 3"}}));
    // Notices come in file order, one for each skipped line, and quote the line so that the user
    // can find it.
    EXPECT_EQ(file.device_label_notices(),
              (std::vector<std::string>{
                  "файл настроек, раздел [приборы]: строка «насос без адреса» пропущена: нет знака «=»",
                  "файл настроек, раздел [приборы]: строка «300=вне диапазона» пропущена: слева от «=» не адрес "
                  "1..247",
                  "файл настроек, раздел [приборы]: строка «12=второй раз» пропущена: адрес 12 уже назван выше",
              }));

    ASSERT_TRUE(file.save_device_label(30, "новый"));
    // Address 12 stands in two lines; only the first, the one whose label counts, is rewritten,
    // and the repeated line stays as it was.
    ASSERT_TRUE(file.save_device_label(12, "насос 3, щит 2"));
    ASSERT_TRUE(file.save_settings(false));
    std::string expected = file_text;
    expected.replace(expected.find("12=насос 3"), std::string("12=насос 3").size(), "12=насос 3, щит 2");
    // The search lands on the CR that ends the section's last filled line. Adding 2 steps over
    // that CR LF, so the new line goes in before the blank line and not after it.
    expected.insert(expected.find("\r\n\r\n[прочее]") + 2, "30=новый\r\n");
    EXPECT_EQ(read(), expected);
}

TEST(DeviceLabelsSection, LinesAsRead) {
    // The address is plain digits from 1 to 247, so "+5" is refused although leading zeros pass.
    // The long number has a low byte of 1: narrowed to eight bits before the range check, it would
    // pass for address 1. In the last row 007 and 7 are the same address, hence two notices.
    const struct {
        const char* name;
        std::string section;  // UTF-8, the body of "[приборы]"
        std::map<uint8_t, std::string> labels;
        std::size_t notices;
    } rows[] = {
        {"blanks around key and label", " 12 \t=  насос 3, щит 2 \r\n", {{12, "насос 3, щит 2"}}, 0},
        {"the ends of the range", "1=первый\r\n247=последний\r\n", {{1, "первый"}, {247, "последний"}}, 0},
        {"leading zeros", "007=семь\r\n", {{7, "семь"}}, 0},
        {"'=' in the label", "3=a=b\r\n", {{3, "a=b"}}, 0},
        {"empty label: no entry, nothing told", "3=\r\n4= \r\n", {}, 0},
        {"comments and blank lines", "; 3=x\r\n\r\n  ;4=y\r\n", {}, 0},
        {"no address", "0=a\r\n248=b\r\n+5=c\r\n5a=d\r\n=e\r\nнасос=f\r\n1000000000000000001=g\r\n", {}, 7},
        {"no '='", "насос 3\r\n", {}, 1},
        {"the first of an address counts", "7=a\r\n007=b\r\n7=c\r\n", {{7, "a"}}, 2},
    };
    for (const auto& row : rows) {
        IniDocument doc;
        doc.parse(utf8_to_cp1251("[связь]\r\nНОМЕР=1\r\n[Приборы]\r\n" + row.section + "[прочее]\r\n8=x\r\n"));
        std::size_t notices = 0;
        const DeviceLabels labels = read_device_labels(doc, [&](const std::string&) { ++notices; });
        EXPECT_EQ(labels.all(), row.labels) << row.name;
        EXPECT_EQ(notices, row.notices) << row.name;
    }
}

TEST(DeviceLabelsSection, WritingOneLabel) {
    // A line is found by the number it stands for, so address 9 matches " 009 ". Renaming keeps
    // the text up to "=" and the line end, and replaces all between them, including the blank
    // after "=". Removal takes out each spelling of the address, because a leftover duplicate
    // would become the first and bring an old label back.
    const struct {
        const char* name;
        std::string before;  // UTF-8
        uint8_t address;
        const char* label;
        std::string after;
    } rows[] = {
        {"no section yet", "[связь]\r\nНОМЕР=1\r\n", 9, "щит", "[связь]\r\nНОМЕР=1\r\n\r\n[приборы]\r\n9=щит\r\n"},
        {"renamed where it is, spelled as it is", "[приборы]\r\n 009 = старое\n10=x\r\n", 9, "новое",
         "[приборы]\r\n 009 =новое\n10=x\r\n"},
        {"added after the last line of the section", "[приборы]\r\n10=x\r\n\r\n[b]\r\n", 9, "щит",
         "[приборы]\r\n10=x\r\n9=щит\r\n\r\n[b]\r\n"},
        {"an empty label takes every line of the address", "[приборы]\r\n9=a\r\n10=x\r\n009=b\r\n9=c\r\n", 9, "",
         "[приборы]\r\n10=x\r\n"},
        {"nothing to take away", "[приборы]\r\n10=x\r\n", 9, "", "[приборы]\r\n10=x\r\n"},
    };
    for (const auto& row : rows) {
        IniDocument doc;
        doc.parse(utf8_to_cp1251(row.before));
        write_device_label(doc, row.address, row.label);
        EXPECT_EQ(cp1251_to_utf8(doc.text()), row.after) << row.name;
    }
}

TEST(DeviceLabels, LabelAsStored) {
    // CR and LF each become a blank before the ends are trimmed, so "насос\r\n3" is stored with
    // two blanks. A line break left in would split the label over two lines of the file.
    // Characters outside Windows-1251 are already question marks here, so memory and file agree.
    const struct {
        const char* typed;
        const char* stored;
    } rows[] = {
        {"насос 3, щит 2", "насос 3, щит 2"},
        {"  насос\r\n3\t", "насос  3"},
        {" \t ", ""},
        {"насос ✓ 日本", "насос ? ??"},
    };
    for (const auto& row : rows) EXPECT_EQ(label_as_stored(row.typed), row.stored) << row.typed;

    DeviceLabels labels;
    labels.set_label(12, "насос");
    EXPECT_EQ(labels.label(12), "насос");
    EXPECT_EQ(label_or(labels, 12, "TOREM"), "насос");
    // Address 13 has no label, so the text passed as the last argument is returned instead.
    EXPECT_EQ(label_or(labels, 13, "TOREM"), "TOREM");
    // Setting an empty label removes the entry; otherwise the map would hold an empty string and
    // empty() would be false.
    labels.set_label(12, "");
    EXPECT_TRUE(labels.empty());
}

TEST_F(DeviceLabelsFile, AFailedSaveLeavesTheLabelsAsTheyWere) {
    write("[приборы]\r\n12=насос\r\n");
    auto file = settings();
    ASSERT_TRUE(file.open_or_create());
    // Something the save cannot read back stands where the file was.
    fs::remove(path);
    // A directory can be opened but not read as a file, which gives the EISDIR expected below.
    fs::create_directory(path);
    EXPECT_FALSE(file.save_device_label(12, "другое"));
    EXPECT_EQ(file.last_error(), EISDIR);
    // The label in memory changes only with a successful save, so the program does not show a name
    // that the file lacks.
    EXPECT_EQ(file.device_labels().label(12), "насос");
    // Still a directory, and nothing was left inside it.
    EXPECT_TRUE(fs::is_empty(path));
}

}  // namespace
