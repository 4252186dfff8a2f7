/*
 * Checks the whole life of the settings file: creation on first start, loading into the link
 * settings, device state and selection lists, and saving back. A test typically writes a file,
 * calls open_or_create, changes a field and calls save_settings, then compares the file's text.
 * Loading and saving work on the fixture's own link and dev, so changes made between the two calls
 * reach the file. The later tests make the system refuse or interrupt a save, and expect the old
 * file to stand with no temporary file beside it.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include "fakes/first_start_file.h"
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "codec/cp1251.h"
#include "settings/file_io.h"
#include "ini_file_fixture.h"

namespace {

namespace fs = std::filesystem;

// Differs from -1, which a load passes on when no list entry fits, so an untouched list can be
// told from one set to nothing.
constexpr int not_selected = -99;

// Records the last index given to each list and counts the calls, so that a test can also prove
// that no list was touched.
struct Selections : ILinkSelections {
    int port = not_selected, speed = not_selected, parity = not_selected, stopbit = not_selected;
    int calls = 0;
    void select_port(int index) override { port = index, ++calls; }
    void select_speed(int index) override { speed = index, ++calls; }
    void select_parity(int index) override { parity = index, ++calls; }
    void select_stopbit(int index) override { stopbit = index, ++calls; }
};

const std::string& first_start_file = kFirstStartFile;

class SettingsFileTest : public IniFileFixture {
protected:
    // The object is given the fixture's path at this moment, so a test that wants another path
    // must change it before calling.
    SettingsFile settings() { return SettingsFile(path, link, dev, sel); }

    // The order of directory entries is not defined; that does no harm while the callers expect a
    // single name.
    std::vector<std::string> files_in(const std::string& d) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(d)) names.push_back(entry.path().filename().string());
        return names;
    }

    TLinkSettings link;
    TDeviceState dev;
    Selections sel;
};

TEST_F(SettingsFileTest, FirstStartCreatesTheFileAndItsDirectory) {
    // Neither a nor b exists yet, so both levels have to be created on the way.
    path = dir + "/a/b/torem.ini";
    ASSERT_TRUE(settings().open_or_create());

    EXPECT_EQ(read_raw(), utf8_to_cp1251(first_start_file));
    // Nine bytes because each Cyrillic letter takes one: bracket, five letters, bracket, CR, LF.
    // The literal bytes check the code page without relying on utf8_to_cp1251.
    EXPECT_EQ(read_raw().substr(0, 9), "[\xF1\xE2\xFF\xE7\xFC]\r\n");
    EXPECT_EQ(files_in(dir + "/a/b"), std::vector<std::string>{"torem.ini"});
    // Nothing is loaded: the creation values stand and no list is touched.
    EXPECT_EQ(link.Com_port, "COM1");
    EXPECT_EQ(link.sysnum, 5);
    EXPECT_EQ(link.baud, 9600u);
    EXPECT_EQ(link.RIT, 30);
    EXPECT_EQ(dev.kol_step, 99);
    EXPECT_EQ(sel.calls, 0);
}

TEST_F(SettingsFileTest, SecondStartLoadsTheFirstStartFile) {
    write(first_start_file);
    // The starting values differ from those in the file, so a match below can come only from
    // loading.
    link = {.Com_port = "COM2", .sysnum = 77, .baud = 1, .stopbit = 2, .period_index = 5};
    dev.res = dev.kol_step = dev.por_step = 0;

    ASSERT_TRUE(settings().open_or_create());

    EXPECT_EQ(link.Com_port, "COM1");
    EXPECT_EQ(link.sysnum, 5);
    EXPECT_EQ(link.baud, 9600u);
    // The speed's code and its place in the list are separate numbers: 9600 has code 2 but is
    // entry 1.
    EXPECT_EQ(link.scor(), 2);
    EXPECT_EQ(link.parity, 0);
    EXPECT_EQ(link.stopbit, 1);
    EXPECT_EQ(link.period_index, 1);
    EXPECT_EQ(link.period, 2);
    EXPECT_EQ(link.tout_bytes, 2);
    EXPECT_EQ(link.tout_pause, 5);
    // RIT starts at 30, so a zero sum shows that the file's value has replaced the starting one.
    EXPECT_EQ(link.RIT + link.RTTM + link.RTTC + link.WTTM + link.WTTC, 0);
    EXPECT_EQ(dev.res, 5);
    EXPECT_EQ(dev.kol_step, 99);
    EXPECT_EQ(dev.por_step, 98);
    EXPECT_EQ(sel.port, 0);
    EXPECT_EQ(sel.speed, 1);
    EXPECT_EQ(sel.parity, 0);
    EXPECT_EQ(sel.stopbit, 0);
    EXPECT_EQ(read(), first_start_file);  // loading writes nothing
}

TEST_F(SettingsFileTest, OnlyPortTwoTakesTheLoadDefaultsAndCloseAddsTheLinkPartOnly) {
    // A key missing from an existing file takes a load default, which is not always the value a
    // fresh object starts with: the address becomes 1 instead of 5, dev.res 6 instead of 5 and
    // kol_step 10 instead of 99.
    write("[связь]\r\nПОРТ=2\r\n");
    auto file = settings();
    ASSERT_TRUE(file.open_or_create());

    EXPECT_EQ(link.Com_port, "COM2");
    EXPECT_EQ(sel.port, 1);
    EXPECT_EQ(link.sysnum, 1);
    EXPECT_EQ(link.baud, 9600u);
    EXPECT_EQ(link.scor(), 2);
    EXPECT_EQ(link.parity, 0);
    EXPECT_EQ(link.stopbit, 1);
    EXPECT_EQ(link.period_index, 2);
    // The period in seconds follows from the index and is not the index itself: 0 gives 1, 1 gives
    // 2, 2 gives 5 and 7 gives 300.
    EXPECT_EQ(link.period, 5);
    EXPECT_EQ(link.tout_bytes, 2);
    EXPECT_EQ(link.tout_pause, 5);
    EXPECT_EQ(link.RIT, 30);
    EXPECT_EQ(link.RTTM, 5);
    EXPECT_EQ(link.RTTC, 225);
    EXPECT_EQ(link.WTTM, 0);
    EXPECT_EQ(link.WTTC, 0);
    EXPECT_EQ(dev.res, 6);
    EXPECT_EQ(dev.kol_step, 10);
    EXPECT_EQ(dev.por_step, 9);

    ASSERT_TRUE(file.save_settings(false));
    // The close writes the link keys and the two pauses even if they were missing. RIT and its
    // neighbours and the [к_настройки] section stay out, although the load gave them values too.
    EXPECT_EQ(read(),
              "[связь]\r\nПОРТ=2\r\nНОМЕР=1\r\nСКОРОСТЬ=9600\r\nПАРИТЕТ=0\r\nСТОПБИТ=1\r\nПЕРИОД ОПРОСА=2\r\n"
              "\r\n[таймауты]\r\nВ ПАКЕТЕ=2\r\nПАУЗА=5\r\n");
}

// Gathers references to the three load targets, so that one function type can pick a field from
// any of them.
struct Loaded {
    const TLinkSettings& link;
    const TDeviceState& dev;
    const Selections& sel;
};

// The field is a plain function pointer, which a lambda without captures converts to. int64_t
// holds both 4294967295 and -1, so unsigned fields and list indexes compare without a change of
// sign.
struct LoadRow {
    const char* name;
    std::string file;  // UTF-8, written as Windows-1251 unless raw
    int64_t (*field)(const Loaded&);
    int64_t expected;
    bool raw = false;
};

int64_t sysnum(const Loaded& l) { return l.link.sysnum; }

TEST_F(SettingsFileTest, LoadedValues) {
    // The address is checked as a whole number before it is stored. 300 has the low byte 44, a
    // valid address, yet it must load as the default 1; narrowing first would let the program talk
    // to a wrong device.
    const std::string link_section = "[связь]\r\n";
    const std::string timeouts = "[таймауты]\r\n";
    // Other numbers are narrowed first and judged afterwards. Period index 263 becomes 7 and means
    // 300 s, while -1 becomes 255, is out of range and falls back to index 2. Likewise RIT=65537
    // loads as 1 and a resistance of 300 as 44. Text that is not wholly a number within 32 bits
    // gives the default. A speed of 14400 is kept but has code 0 and selects nothing; port 3 falls
    // back to COM1, also with nothing selected.
    const LoadRow rows[] = {
        // A number that is no device address loads as the default.
        {"address 0", link_section + "НОМЕР=0", sysnum, 1},
        {"address 247", link_section + "НОМЕР=247", sysnum, 247},
        {"address 248", link_section + "НОМЕР=248", sysnum, 1},
        {"address 256, low byte 0", link_section + "НОМЕР=256", sysnum, 1},
        {"address 300, low byte 44", link_section + "НОМЕР=300", sysnum, 1},
        {"negative address", link_section + "НОМЕР=-1", sysnum, 1},
        {"sign and blanks", link_section + "НОМЕР= +7 ", sysnum, 7},
        {"largest 32-bit number", link_section + "НОМЕР=4294967295", sysnum, 1},
        {"smallest 32-bit number", link_section + "НОМЕР=-2147483648", sysnum, 1},
        {"beyond 32 bits", link_section + "НОМЕР=99999999999", sysnum, 1},
        {"below 32 bits", link_section + "НОМЕР=-2147483649", sysnum, 1},
        {"trailing garbage", link_section + "НОМЕР=7x", sysnum, 1},
        {"trailing comment", link_section + "НОМЕР=7 ; адрес", sysnum, 1},
        {"hexadecimal", link_section + "НОМЕР=0x10", sysnum, 1},
        {"fraction", link_section + "НОМЕР=1.5", sysnum, 1},
        {"sign alone", link_section + "НОМЕР=-", sysnum, 1},
        {"blank after sign", link_section + "НОМЕР=- 5", sysnum, 1},
        {"empty value", link_section + "НОМЕР=", sysnum, 1},
        {"very long number", link_section + "НОМЕР=" + std::string(100000, '9'), sysnum, 1},
        {"very long line before the key", link_section + std::string(100000, 'x') + "\r\nНОМЕР=9", sysnum, 9},
        {"NUL after the value", link_section + "НОМЕР=9" + std::string(1, '\0'), sysnum, 1},
        {"letter case and blanks around the key", "[Связь]\r\n  номер\t=9", sysnum, 9},
        {"duplicate key: the first", link_section + "НОМЕР=9\r\nНОМЕР=8", sysnum, 9},
        {"key before any section", "НОМЕР=9\r\n" + link_section, sysnum, 1},
        {"key in another section", timeouts + "НОМЕР=9", sysnum, 1},
        {"file in UTF-8: nothing matches", link_section + "НОМЕР=9\r\n", sysnum, 1, true},
        {"empty file", "", sysnum, 1},
        {"no final line end", link_section + "НОМЕР=9", sysnum, 9},
        {"cut between CR and LF", link_section + "НОМЕР=9\r", sysnum, 9},
        {"cut inside the key", link_section + "НОМ", sysnum, 1},
        {"cut inside the section line", "[свя", sysnum, 1},
        {"LF line ends", "[связь]\nНОМЕР=9\n", sysnum, 9},

        {"speed 14400", link_section + "СКОРОСТЬ=14400", [](const Loaded& l) -> int64_t { return l.link.baud; }, 14400},
        {"speed 14400: code 0", link_section + "СКОРОСТЬ=14400", [](const Loaded& l) -> int64_t { return l.link.scor(); }, 0},
        {"speed 14400: none selected", link_section + "СКОРОСТЬ=14400", [](const Loaded& l) -> int64_t { return l.sel.speed; }, -1},
        {"speed 115200 selected", link_section + "СКОРОСТЬ=115200", [](const Loaded& l) -> int64_t { return l.sel.speed; }, 5},
        {"negative speed keeps 32 bits", link_section + "СКОРОСТЬ=-1", [](const Loaded& l) -> int64_t { return l.link.baud; }, 4294967295},

        {"port 2", link_section + "ПОРТ=2", [](const Loaded& l) -> int64_t { return l.link.Com_port == "COM2"; }, 1},
        {"port 3 is COM1", link_section + "ПОРТ=3", [](const Loaded& l) -> int64_t { return l.link.Com_port == "COM1"; }, 1},
        {"port 3 selects none", link_section + "ПОРТ=3", [](const Loaded& l) -> int64_t { return l.sel.port; }, -1},
        {"port 0 selects none", link_section + "ПОРТ=0", [](const Loaded& l) -> int64_t { return l.sel.port; }, -1},
        {"port 258 is not port 2", link_section + "ПОРТ=258", [](const Loaded& l) -> int64_t { return l.link.Com_port == "COM1"; }, 1},

        {"parity 2 selected", link_section + "ПАРИТЕТ=2", [](const Loaded& l) -> int64_t { return l.sel.parity; }, 2},
        {"parity 3 kept", link_section + "ПАРИТЕТ=3", [](const Loaded& l) -> int64_t { return l.link.parity; }, 3},
        {"parity 3 selects none", link_section + "ПАРИТЕТ=3", [](const Loaded& l) -> int64_t { return l.sel.parity; }, -1},
        {"two stop bits selected", link_section + "СТОПБИТ=2", [](const Loaded& l) -> int64_t { return l.sel.stopbit; }, 1},
        {"stop bits 0 selects none", link_section + "СТОПБИТ=0", [](const Loaded& l) -> int64_t { return l.sel.stopbit; }, -1},

        {"period index 7: 300 s", link_section + "ПЕРИОД ОПРОСА=7", [](const Loaded& l) -> int64_t { return l.link.period; }, 300},
        {"period index 0: 1 s", link_section + "ПЕРИОД ОПРОСА=0", [](const Loaded& l) -> int64_t { return l.link.period; }, 1},
        {"period index 8: default index", link_section + "ПЕРИОД ОПРОСА=8", [](const Loaded& l) -> int64_t { return l.link.period_index; }, 2},
        {"period index 8: 5 s", link_section + "ПЕРИОД ОПРОСА=8", [](const Loaded& l) -> int64_t { return l.link.period; }, 5},
        {"period index 263: low byte 7", link_section + "ПЕРИОД ОПРОСА=263", [](const Loaded& l) -> int64_t { return l.link.period; }, 300},
        {"period index -1: 255, out of range", link_section + "ПЕРИОД ОПРОСА=-1", [](const Loaded& l) -> int64_t { return l.link.period; }, 5},
        {"period key without its inner blank", link_section + "ПЕРИОДОПРОСА=7", [](const Loaded& l) -> int64_t { return l.link.period_index; }, 2},

        {"RIT keeps 16 bits", timeouts + " RIT=65537", [](const Loaded& l) -> int64_t { return l.link.RIT; }, 1},
        {"RIT written without its blank", timeouts + "RIT=7", [](const Loaded& l) -> int64_t { return l.link.RIT; }, 7},
        {"negative RTTC", timeouts + " RTTC=-1", [](const Loaded& l) -> int64_t { return l.link.RTTC; }, 65535},
        {"WTTC garbage", timeouts + " WTTC=abc", [](const Loaded& l) -> int64_t { return l.link.WTTC; }, 0},
        {"in-packet pause keeps 8 bits", timeouts + "В ПАКЕТЕ=256", [](const Loaded& l) -> int64_t { return l.link.tout_bytes; }, 0},
        {"pause", timeouts + "ПАУЗА=17", [](const Loaded& l) -> int64_t { return l.link.tout_pause; }, 17},
        {"R keeps 8 bits", "[к_настройки]\r\nСОПРОТИВЛЕНИЕ=300", [](const Loaded& l) -> int64_t { return l.dev.res; }, 44},
        {"U", "[к_настройки]\r\nПОРОГ СТУПЕНЕЙ=3", [](const Loaded& l) -> int64_t { return l.dev.por_step; }, 3},
    };
    for (const auto& row : rows) {
        // Back to the starting values, so that a row cannot pass on what the row before it loaded.
        link = {};
        dev = {};
        sel = {};
        // A raw row goes to disk in UTF-8 as it stands, so its Cyrillic section and key names are
        // not recognised and the default applies.
        row.raw ? write_raw(row.file) : write(row.file);
        EXPECT_TRUE(settings().open_or_create()) << row.name;
        EXPECT_EQ(row.field(Loaded{link, dev, sel}), row.expected) << row.name;
    }
}

TEST_F(SettingsFileTest, CloseRewritesTheLinkKeysInPlaceAndKeepsEverythingElse) {
    // The values equal what the load yields, so the close rewrites the link keys with the same
    // text. An unknown key, an unknown section, a line ending in LF and a last line without an end
    // are mixed in to show that they survive.
    const std::string before =
        "; настройки ТОРЕМ\r\n"
        "[связь]\r\n"
        "ПОРТ=1\r\n"
        "  НОМЕР = 5\n"
        "СКОРОСТЬ=9600\r\n"
        "ПАРИТЕТ=0\r\n"
        "СТОПБИТ=1\r\n"
        "ПЕРИОД ОПРОСА=1\r\n"
        "ЦВЕТ=синий\r\n"
        "\r\n"
        "[порты]\r\n"
        "COM1=/dev/ttyS4\r\n"
        "COM2=/dev/ttyACM0\r\n"
        "\r\n"
        "[таймауты]\r\n"
        "В ПАКЕТЕ=2\r\n"
        "ПАУЗА=5\r\n"
        " RIT=0\r\n"
        " RTTM=0\r\n"
        " RTTC=0\r\n"
        " WTTM=0\r\n"
        " WTTC=0\r\n"
        "\r\n"
        "[к_настройки]\r\n"
        "СОПРОТИВЛЕНИЕ=5\r\n"
        "СТУПЕНЕЙ=99\r\n"
        "ПОРОГ СТУПЕНЕЙ=98\r\n"
        "[прочее]\r\n"
        "x=1";
    write(before);
    auto file = settings();
    ASSERT_TRUE(file.open_or_create());
    EXPECT_EQ(file.port_paths().com1, "/dev/ttyS4");
    EXPECT_EQ(file.port_paths().com2, "/dev/ttyACM0");

    link.sysnum = 7;
    // Changed on purpose: the comparison below fails if the partial save writes this value.
    dev.res = 1;  // R, N and U are written only by the full save
    ASSERT_TRUE(file.save_settings(false));

    std::string after = before;
    // Only the part after "=" is new, so the indent and the blank before "=" stay while the blank
    // after it goes. The LF lies outside the replaced text and must remain.
    after.replace(after.find("  НОМЕР = 5"), std::string("  НОМЕР = 5").size(), "  НОМЕР =7");
    EXPECT_EQ(read(), after);
}

TEST_F(SettingsFileTest, SaveTakesTheFileAsItIsNowAndRebuildsAFileThatHasGone) {
    write("[связь]\r\nНОМЕР=5\r\n[порты]\r\nCOM1=/dev/ttyS4\r\n");
    auto file = settings();
    ASSERT_TRUE(file.open_or_create());

    // Edited by hand while the program runs.
    write("[связь]\r\nНОМЕР=5\r\n[порты]\r\nCOM1=/dev/ttyS4\r\nCOM2=/dev/ttyS5\r\n");
    // Set after the load, which would otherwise overwrite it with the file's 5.
    link.sysnum = 7;
    ASSERT_TRUE(file.save_settings(false));
    const std::string saved = read();
    EXPECT_NE(saved.find("НОМЕР=7\r\n"), std::string::npos);
    // This line was not there when the file was loaded, so the save must have read the file again
    // before changing its own keys.
    EXPECT_NE(saved.find("COM2=/dev/ttyS5\r\n"), std::string::npos);

    // Removed while the program runs: everything it held comes back.
    fs::remove(path);
    link.sysnum = 8;
    ASSERT_TRUE(file.save_settings(false));
    std::string expected = saved;
    expected.replace(expected.find("НОМЕР=7"), std::string("НОМЕР=7").size(), "НОМЕР=8");
    // The rebuilt file contains the COM2 line too, which the object met only during the previous
    // save. The copy in memory is therefore refreshed by a save and not only by a load.
    EXPECT_EQ(read(), expected);
}

TEST_F(SettingsFileTest, PortPaths) {
    // An empty path counts as a missing one and gives the default. Key names ignore case, a COM1
    // in another section does not count, and paths are handed out in UTF-8, as the Cyrillic one
    // shows.
    const struct {
        std::string file;
        const char* com1;
        const char* com2;
    } rows[] = {
        {"", "/dev/ttyUSB0", "/dev/ttyUSB1"},
        {"[порты]\r\nCOM1=\r\n com2 = /dev/ttyS1 \r\n", "/dev/ttyUSB0", "/dev/ttyS1"},
        {"[связь]\r\nCOM1=/dev/x\r\n[порты]\r\nCOM1=/dev/пульт\r\n", "/dev/пульт", "/dev/ttyUSB1"},
    };
    for (const auto& row : rows) {
        write(row.file);
        auto file = settings();
        ASSERT_TRUE(file.open_or_create());
        EXPECT_EQ(file.port_paths().com1, row.com1) << row.file;
        EXPECT_EQ(file.port_paths().com2, row.com2) << row.file;
    }
}

TEST_F(SettingsFileTest, NoPlaceForTheFileLeavesTheCreationValues) {
    write_raw("not a directory", dir + "/plain");
    // The path leads through a regular file, so its directory cannot be created and the system
    // answers ENOTDIR.
    path = dir + "/plain/sub/torem.ini";
    auto file = settings();

    EXPECT_FALSE(file.open_or_create());
    EXPECT_EQ(file.last_error(), ENOTDIR);
    // With no file to load, the address stays 5; the load default of 1 would mean that loading had
    // gone ahead with an empty document.
    EXPECT_EQ(link.sysnum, 5);
    EXPECT_EQ(link.RIT, 30);
    EXPECT_EQ(dev.res, 5);
    EXPECT_EQ(sel.calls, 0);
    EXPECT_EQ(file.port_paths().com1, "/dev/ttyUSB0");
    EXPECT_FALSE(file.save_settings(false));
    EXPECT_FALSE(file.save_settings(true));
    EXPECT_EQ(read_raw(dir + "/plain"), "not a directory");
}

TEST_F(SettingsFileTest, ReadOnlyDirectory) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    // Read and execute allow listing the directory and opening files in it, but without write
    // nothing can be created there.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    auto file = settings();
    EXPECT_FALSE(file.open_or_create());
    EXPECT_EQ(file.last_error(), EACCES);
    EXPECT_EQ(link.sysnum, 5);
    EXPECT_FALSE(file.save_settings(false));

    // A file that is there loads; only the save fails, leaving it as it was.
    fs::permissions(dir, fs::perms::owner_all);
    // Written while the directory is writable again; the permission is taken away only afterwards.
    write("[связь]\r\nНОМЕР=9\r\n");
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    auto existing = settings();
    EXPECT_TRUE(existing.open_or_create());
    EXPECT_EQ(link.sysnum, 9);
    // The file itself could be written, but a save needs a temporary file beside it, and the
    // directory does not allow one.
    EXPECT_FALSE(existing.save_settings(false));
    EXPECT_EQ(read(), "[связь]\r\nНОМЕР=9\r\n");
}

TEST_F(SettingsFileTest, SomethingElseAtThePathIsLeftAlone) {
    // Opening a FIFO for reading normally blocks until a writer appears, so a load that simply
    // opened the path would hang the test here.
    const struct {
        const char* name;
        int (*make)(const char*);
    } rows[] = {
        {"directory", [](const char* p) { return ::mkdir(p, 0755); }},
        {"FIFO, never opened for long", [](const char* p) { return ::mkfifo(p, 0644); }},
    };
    for (const auto& row : rows) {
        fs::remove_all(path);
        ASSERT_EQ(row.make(path.c_str()), 0) << row.name;
        // Noted before the calls, so that a save that renamed a regular file over the path would
        // be caught by the comparison.
        const auto type = fs::status(path).type();
        auto file = settings();
        EXPECT_FALSE(file.open_or_create()) << row.name;
        EXPECT_FALSE(file.save_settings(true)) << row.name;
        EXPECT_EQ(fs::status(path).type(), type) << row.name;
        // The counter is not reset between rows, so it has to stay at zero through both.
        EXPECT_EQ(sel.calls, 0) << row.name;
    }
}

TEST_F(SettingsFileTest, AWriteThatFailsHalfWayLeavesTheOldFile) {
    // The padding brings the file above 64 KiB, well past the 4096-byte limit set below, so that
    // the write starts and then fails.
    const std::string before = first_start_file + "[заметки]\r\n" + std::string(64 * 1024, 'z') + "\r\n";
    write(before);
    auto file = settings();
    ASSERT_TRUE(file.open_or_create());
    link.sysnum = 7;

    // A file-size limit makes the write of the new content fail part way, as a full disk would.
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write return EFBIG, which the save
    // can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // Only the soft limit is lowered, because an ordinary process may raise that again but not a
    // lowered hard limit.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Results are stored and checked only after the limit and the handler are restored, since the
    // limit holds for the whole process, including a test log written to a file.
    const bool saved = file.save_settings(false);
    const int error = file.last_error();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(read(), before);
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"torem.ini"});  // no temporary file left

    // The failed save leaves the object usable: a second try with the same settings succeeds once
    // there is room.
    ASSERT_TRUE(file.save_settings(false));
    EXPECT_NE(read().find("НОМЕР=7\r\n"), std::string::npos);
}

TEST_F(SettingsFileTest, SaveFollowsASymbolicLinkAndKeepsTheFilesMode) {
    const std::string real = dir + "/real.ini";
    write_raw(utf8_to_cp1251(first_start_file), real);
    // A mode narrower than usual, so that a replacement file created with default permissions
    // would be noticed.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(real, path);
    auto file = settings();
    ASSERT_TRUE(file.open_or_create());
    link.sysnum = 7;
    ASSERT_TRUE(file.save_settings(false));

    // Renaming a temporary file onto the link's own path would turn the link into a plain file and
    // leave the real one with the old settings.
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_NE(cp1251_to_utf8(read_raw(real)).find("НОМЕР=7\r\n"), std::string::npos);
    EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace

namespace {

// Where torem.ini is a symbolic link, the save writes the file at the end of
// the chain, creating it if need be, and every link stays a link.
TEST_F(SettingsFileTest, SaveThroughLinksOfEveryKind) {
    const struct {
        const char* name;
        // A leading "@" stands for the test directory, whose name is known only at run time.
        const char* link_text;  // what torem.ini points to
        const char* real;       // the file written, relative to dir
        bool exists;
    } rows[] = {
        {"absolute, existing", "@/real.ini", "real.ini", true},
        {"relative, existing", "sub/real.ini", "sub/real.ini", true},
        {"absolute, dangling", "@/new.ini", "new.ini", false},
        {"relative, dangling", "sub/new.ini", "sub/new.ini", false},
        {"link to a link", "hop.ini", "real.ini", true},
    };
    for (const auto& row : rows) {
        // This removes the directory itself as well, so the next line must create it again
        // together with sub.
        fs::remove_all(dir);
        fs::create_directories(dir + "/sub");
        const std::string real = dir + "/" + row.real;
        if (row.exists) write_raw(utf8_to_cp1251(first_start_file), real);
        // Made for each row but followed only in the last one, where torem.ini points to it and
        // two links have to be resolved.
        fs::create_symlink(real, dir + "/hop.ini");
        const std::string text = row.link_text;
        // The system resolves a relative target from the directory that holds the link, so
        // "sub/real.ini" means the one under dir, whatever the working directory is.
        fs::create_symlink(text.front() == '@' ? dir + text.substr(1) : text, path);

        auto file = settings();
        // In the dangling rows nothing exists at the end of the chain yet, and this call must
        // create the file there rather than in place of the link.
        ASSERT_TRUE(file.open_or_create()) << row.name;
        link.sysnum = 7;
        ASSERT_TRUE(file.save_settings(false)) << row.name;
        EXPECT_TRUE(fs::is_symlink(path)) << row.name;
        EXPECT_TRUE(fs::is_symlink(dir + "/hop.ini")) << row.name;
        // symlink_status does not follow links, so this holds only if the file at the end is a
        // regular file itself.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(real))) << row.name;
        EXPECT_NE(cp1251_to_utf8(read_raw(real)).find("НОМЕР=7\r\n"), std::string::npos) << row.name;
    }
}

TEST_F(SettingsFileTest, SaveKeepsTheModeAndLeavesAReadOnlyFileAsItWas) {
    // The second mode lets others write, a bit that the common umask of 022 takes from new files.
    // It survives only if the save sets the mode explicitly.
    const struct {
        fs::perms mode;
        bool saved;
    } rows[] = {
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, true},
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read | fs::perms::others_write, true},
        {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false},
        {fs::perms::owner_read, false},
    };
    for (const auto& row : rows) {
        // The row before may have left the file read-only, and the write below would then fail
        // without a word, leaving the old content.
        if (fs::exists(path)) fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
        write(first_start_file);
        auto file = settings();
        ASSERT_TRUE(file.open_or_create());
        // Applied after the load, so that only the save meets the restricted mode.
        fs::permissions(path, row.mode);
        const std::string before = read_raw();
        link.sysnum = 7;
        // A rename needs write permission on the directory alone, so the system would let it
        // replace a read-only file. The expected refusal means that the save respects the file's
        // own mode.
        EXPECT_EQ(file.save_settings(false), row.saved) << static_cast<int>(row.mode);
        if (!row.saved) {
            EXPECT_EQ(file.last_error(), EACCES);
            EXPECT_EQ(read_raw(), before);
        }
        EXPECT_EQ(fs::status(path).permissions(), row.mode);
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"torem.ini"});
    }
}

TEST_F(SettingsFileTest, TheNextSaveRemovesTheTemporaryFileOfAKilledOne) {
    write(first_start_file);
    // A save killed between creating its temporary file and the rename.
    const pid_t gone = ::fork();
    // _exit ends the child at once, without running the test program's cleanup a second time.
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    // The name carries the id of the process that made it. This child has ended and been waited
    // for, so its id no longer belongs to a process and the file counts as abandoned.
    const std::string stale = dir + "/.torem.ini." + std::to_string(gone) + "-0.tmp";
    // The parent of the test process is alive and is not the process that saves, so it plays
    // another running instance.
    const std::string running = dir + "/.torem.ini." + std::to_string(::getppid()) + "-0.tmp";
    // Belongs to an ended process too, but to a different settings file, so it is not this save's
    // to remove.
    const std::string foreign = dir + "/.other.ini." + std::to_string(gone) + "-0.tmp";
    for (const auto& p : {stale, running, foreign}) write_raw("half a file", p);

    auto file = settings();
    ASSERT_TRUE(file.open_or_create());
    ASSERT_TRUE(file.save_settings(false));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running));  // its save may still be under way
    EXPECT_TRUE(fs::exists(foreign));
}

TEST_F(SettingsFileTest, AFileAtTheSizeLimitLoadsWithMemoryOfItsOwnSize) {
    const std::string keys = "[связь]\r\nНОМЕР=9\r\n";
    const std::string tail = utf8_to_cp1251(keys);
    // Fills the file to exactly the allowed size. The 18 bytes of keys come last and the rest is
    // line feeds, so almost each byte is a line of its own: the worst case for a parser that keeps
    // a record per line. At 32 bytes a record, four million lines would need about 128 MB.
    write_raw(std::string(max_settings_file_size - tail.size(), '\n') + tail);

    // Loaded and saved in a child, whose peak memory the parent reads.
    const auto peak_kib = [] {
        // Linux gives ru_maxrss in KiB and as a peak that does not fall again, which is why the
        // work is done in a separate process.
        rusage self{};
        ::getrusage(RUSAGE_SELF, &self);
        return self.ru_maxrss;
    };
    // Taken before the fork, as the base from which the child's growth is counted.
    const long before = peak_kib();
    const pid_t child = ::fork();
    if (child == 0) {
        auto file = settings();
        // The child reports through its exit status alone, because a failed expectation recorded
        // in its memory would not reach the parent. Leaving by _exit also skips TearDown, which
        // would delete the directory that the parent still reads.
        const bool ok = file.open_or_create() && link.sysnum == 9 && file.save_settings(true);
        ::_exit(ok ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    rusage used{};
    // wait4 returns the usage of this one child; RUSAGE_CHILDREN would mix in the children of
    // earlier tests.
    ASSERT_EQ(::wait4(child, &status, 0, &used), child);
    // The exit code has a meaning only after a normal exit, so a child killed by a signal stops
    // the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // A few copies of the 4 MiB file, not hundreds of megabytes.
    EXPECT_LT(used.ru_maxrss - before, 64 * 1024) << "KiB";
    // Read by the parent from disk, so it proves that the child's full save kept the address.
    EXPECT_NE(read().find("НОМЕР=9\r\n"), std::string::npos);
}

}  // namespace
