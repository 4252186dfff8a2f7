// The settings file as the program meets it: any bytes as torem.ini, read at
// start; values changed during the run; a key changed by hand in the file
// meanwhile; then the save at close (the link part) or the full save, a
// reload, and a second save that must give the same bytes. The file sits
// where the input says: a plain file, behind a relative link or a chain of
// links, a link to a file not there yet, a read-only file, a folder that
// does not exist yet; with or without temporary files of earlier saves
// beside it. Or no file can be there: a folder of that name, a file where
// its folder should be, a link to itself.
//
// Input: byte 0 the layout and the temporary files, byte 1 the hand edit and
// the kind of save, bytes 2-3 the values changed during the run, then the
// file's bytes. The scratch folder is on tmpfs where there is one, so the
// saves' flushes cost little.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "independent_checks.h"
#include "link/speed_table.h"
#include "codec/cp1251.h"
#include "settings/ini_document.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kHeaderSize = 4;

enum class Layout {
    plain, relative_link, link_chain, link_to_nothing_yet, read_only, missing_folders,
    // Where no settings file can be: the program must say so and change nothing.
    folder_in_the_way, file_in_the_way, link_loop,
    count
};

bool unusable(Layout layout) { return layout >= Layout::folder_in_the_way; }

// One private folder for the run, removed at exit.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::string name = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/torem-fuzz-settings.XXXXXX");
        require(::mkdtemp(name.data()) != nullptr, "no scratch folder");
        dir = name;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void clear() const {
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    }
};

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    require(out.good(), "the scratch file cannot be written");
}

// Where the program is told the file is, and where its bytes really live.
struct Place {
    fs::path path;
    fs::path target;
    std::vector<std::pair<fs::path, fs::path>> links;  // link, what it holds
};

Place lay_out(const fs::path& dir, Layout layout, std::string_view content) {
    Place p{dir / "torem.ini", dir / "torem.ini", {}};
    switch (layout) {
        case Layout::relative_link:
        case Layout::link_to_nothing_yet:
            fs::create_directory(dir / "real");
            p.target = dir / "real" / "torem.ini";
            p.links = {{p.path, "real/torem.ini"}};
            break;
        case Layout::link_chain:
            fs::create_directory(dir / "real");
            p.target = dir / "real" / "torem.ini";
            p.links = {{p.path, "hop.ini"}, {dir / "hop.ini", p.target}};
            break;
        case Layout::missing_folders:
            p.path = p.target = dir / "a" / "b" / "torem.ini";
            break;
        case Layout::folder_in_the_way:
            fs::create_directory(p.path);
            return p;
        case Layout::file_in_the_way:
            write_bytes(dir / "a", content);
            p.path = p.target = dir / "a" / "torem.ini";
            return p;
        case Layout::link_loop:
            p.links = {{p.path, "torem.ini"}};
            fs::create_symlink("torem.ini", p.path);
            return p;
        default:
            break;
    }
    for (const auto& [link, held] : p.links) fs::create_symlink(held, link);
    if (layout != Layout::link_to_nothing_yet && layout != Layout::missing_folders) write_bytes(p.target, content);
    if (layout == Layout::read_only) fs::permissions(p.target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    return p;
}

// Temporary files of earlier saves: one of a process that has ended (the
// save removes it) and one of a process still running, this one (it stays).
struct Temporaries {
    fs::path dead;
    fs::path live;
};

Temporaries leave_temporaries(const fs::path& target) {
    const fs::path dir = target.parent_path();
    const std::string prefix = "." + target.filename().string() + ".";
    Temporaries t{dir / (prefix + "2147483646-0.tmp"), dir / (prefix + std::to_string(::getpid()) + "-0.tmp")};
    write_bytes(t.dead, "[связь]\r\nНОМЕР=9\r\n");
    write_bytes(t.live, "in use");
    return t;
}

size_t temporaries_in(const fs::path& dir) {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.front() == '.' && name.substr(name.size() - 4) == ".tmp") ++n;
    }
    return n;
}

// Every entry under the folder with its size, to tell that nothing changed.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::error_code ec;
        const auto bytes = entry.is_regular_file(ec) ? fs::file_size(entry.path(), ec) : 0;
        names.push_back(entry.path().string() + ' ' + std::to_string(bytes));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What a fresh start of the program reads from the file.
struct Loaded {
    TLinkSettings ls;
    TDeviceState dev;
    PortPaths ports;
};

Loaded load(const fs::path& path) {
    Loaded l;
    NoLinkSelections selections;
    SettingsFile file(path.string(), l.ls, l.dev, selections);
    require(file.open_or_create(), "a file just written cannot be read");
    l.ports = file.port_paths();
    return l;
}

// Values the user changes while the program runs.
void change_during_run(TLinkSettings& ls, TDeviceState& dev, uint16_t v) {
    ls.Com_port = v & 1 ? "COM2" : "COM1";
    ls.sysnum = static_cast<uint8_t>(1 + v % 247);
    constexpr std::array<uint32_t, 8> bauds = {4800, 9600, 19200, 38400, 57600, 115200, 14400, 0};
    ls.baud = bauds[(v >> 3) & 7];
    ls.parity = static_cast<uint8_t>((v >> 6) % 3);
    ls.stopbit = static_cast<uint8_t>(1 + ((v >> 8) & 1));
    ls.period_index = static_cast<uint8_t>((v >> 9) & 7);
    ls.period = period_table[ls.period_index];
    dev.res = static_cast<uint8_t>(v >> 4);
    dev.kol_step = static_cast<uint8_t>(v >> 7);
    dev.por_step = static_cast<uint8_t>(v);
}

// A hand edit of one key in the file while the program runs, as an editor
// leaves it: one of the program's keys or a port's device path, set to a
// number or to text that is none.
void edit_by_hand(const fs::path& target, uint8_t choice, uint16_t v) {
    IniDocument doc;
    doc.parse(file_bytes(target));
    const size_t which = choice % (setting_keys.size() + 2);
    const bool number = (choice & 0x20) == 0;
    const std::string value = number ? std::to_string(static_cast<int16_t>(v)) : "/dev/ttyACM" + std::to_string(v);
    if (which < setting_keys.size())
        doc.set_value(utf8_to_cp1251(setting_keys[which].section), utf8_to_cp1251(setting_keys[which].key), value);
    else
        doc.set_value(utf8_to_cp1251(section_ports), which == setting_keys.size() ? key_com1 : key_com2, value);
    write_bytes(target, doc.text());
}

// --- Lines kept byte for byte ------------------------------------------------

struct Line {
    std::string_view text;  // without its line end
    std::string_view end;   // "\r\n", "\n", a lone "\r" at the very end, or none
};

std::vector<Line> lines_of(std::string_view s) {
    std::vector<Line> lines;
    for (size_t begin = 0; begin < s.size();) {
        const size_t lf = s.find('\n', begin);
        size_t stop = lf == std::string_view::npos ? s.size() : lf;
        const size_t next = lf == std::string_view::npos ? s.size() : lf + 1;
        if (stop > begin && s[stop - 1] == '\r') --stop;
        lines.push_back({s.substr(begin, stop - begin), s.substr(stop, next - stop)});
        begin = next;
    }
    return lines;
}

// The same key's line with another value.
bool same_key_line(const Line& a, const Line& b) {
    const size_t eq = a.text.find('=');
    return eq != std::string_view::npos && b.text.substr(0, eq + 1) == a.text.substr(0, eq + 1) &&
           b.text.find('=') == eq;
}

// A line a save adds: a section, a key, a blank line; each with "\r\n".
bool added_line(const Line& l) {
    return l.end == "\r\n" && (l.text.empty() || l.text.front() == '[' || l.text.find('=') != std::string_view::npos);
}

// Every line of the old file is in the new one, in order, unchanged but for
// a written key's value and a line end given to a last line that had none;
// what else the new file holds are lines the save added.
void require_lines_kept(std::string_view before, std::string_view after) {
    const auto old_lines = lines_of(before);
    const auto new_lines = lines_of(after);
    size_t j = 0;
    for (size_t i = 0; i < old_lines.size(); ++i) {
        const Line& o = old_lines[i];
        const bool last_unended = i + 1 == old_lines.size() && o.end != "\r\n" && o.end != "\n";
        for (;; ++j) {
            require(j < new_lines.size(), "a save lost or changed a line it does not write");
            const Line& n = new_lines[j];
            const bool same_end = n.end == o.end || (last_unended && !n.end.empty());
            if (same_end && (n.text == o.text || same_key_line(o, n))) break;
            require(added_line(n), "a save changed a line it does not write");
        }
        ++j;
    }
    for (; j < new_lines.size(); ++j) require(added_line(new_lines[j]), "a save left an odd line at the end");
}

// --- After the save ------------------------------------------------------------

void require_written(const Loaded& now, const TLinkSettings& ls, const TDeviceState& dev, bool full) {
    require(now.ls.Com_port == ls.Com_port, "port not saved");
    require(now.ls.sysnum == ls.sysnum, "address not saved");
    require(now.ls.baud == ls.baud && now.ls.scor() == ls.scor(), "speed not saved");
    require(now.ls.parity == ls.parity, "parity not saved");
    require(now.ls.stopbit == ls.stopbit, "stop bits not saved");
    require(now.ls.period_index == ls.period_index && now.ls.period == ls.period, "polling period not saved");
    require(now.ls.tout_bytes == ls.tout_bytes && now.ls.tout_pause == ls.tout_pause, "stored pauses not saved");
    if (!full) return;
    require(now.dev.res == dev.res && now.dev.kol_step == dev.kol_step && now.dev.por_step == dev.por_step,
            "R, N, U not saved by the full save");
    require(now.ls.RIT == 0 && now.ls.RTTM == 0 && now.ls.RTTC == 0 && now.ls.WTTM == 0 && now.ls.WTTC == 0,
            "the full save did not write 0 time-outs");
}

// What the link-part save does not write reads as it did before it.
void require_unwritten_kept(const Loaded& now, const Loaded& before, bool full) {
    require(now.ports.com1 == before.ports.com1 && now.ports.com2 == before.ports.com2, "a save changed the ports' paths");
    if (full) return;
    require(now.dev.res == before.dev.res && now.dev.kol_step == before.dev.kol_step &&
                now.dev.por_step == before.dev.por_step,
            "the link-part save changed R, N or U");
    require(now.ls.RIT == before.ls.RIT && now.ls.RTTM == before.ls.RTTM && now.ls.RTTC == before.ls.RTTC &&
                now.ls.WTTM == before.ls.WTTM && now.ls.WTTC == before.ls.WTTC,
            "the link-part save changed the time-outs");
}

void require_links_kept(const Place& p) {
    for (const auto& [link, held] : p.links)
        require(fs::is_symlink(link) && fs::read_symlink(link) == held, "a save replaced a link");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderSize) return 0;
    static const Scratch scratch;
    scratch.clear();
    const auto layout = static_cast<Layout>((data[0] & 0x7F) % static_cast<uint8_t>(Layout::count));
    const bool temporaries = (data[0] & 0x80) != 0 && layout != Layout::missing_folders && !unusable(layout);
    const bool full = (data[1] & 0x80) != 0;
    const bool hand_edit = (data[1] & 0x40) != 0 && layout != Layout::read_only;
    const auto v = static_cast<uint16_t>(data[2] << 8 | data[3]);
    const std::string_view content(reinterpret_cast<const char*>(data + kHeaderSize), size - kHeaderSize);

    const Place place = lay_out(scratch.dir, layout, content);
    const Temporaries temps = temporaries ? leave_temporaries(place.target) : Temporaries{};

    TLinkSettings ls;
    TDeviceState dev;
    NoLinkSelections selections;
    SettingsFile file(place.path.string(), ls, dev, selections);
    if (unusable(layout)) {
        const std::vector<std::string> there = listing(scratch.dir);
        require(!file.open_or_create() && file.last_error() != 0, "a settings file where none can be");
        require(!file.save_settings(full) && file.last_error() != 0, "a save where no file can be");
        require(listing(scratch.dir) == there, "a failed load or save changed the folder");
        require_links_kept(place);
        return 0;
    }
    require(file.open_or_create(), "the settings file could neither be read nor created");
    require(fs::exists(place.target), "the file is not where its path leads");
    require_links_kept(place);

    change_during_run(ls, dev, v);
    if (hand_edit) edit_by_hand(place.target, data[1], v);
    const std::string before = file_bytes(place.target);
    const Loaded loaded_before = load(place.path);

    if (layout == Layout::read_only) {
        require(!file.save_settings(full) && file.last_error() == EACCES, "a read-only file was saved over");
        require(file_bytes(place.target) == before, "a read-only file changed");
        require((fs::status(place.target).permissions() & fs::perms::all) ==
                    (fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read),
                "a read-only file's mode changed");
        require(temporaries_in(place.target.parent_path()) == (temporaries ? 2u : 0u), "a failed save left a temporary file");
        return 0;
    }

    require(file.save_settings(full), "a save failed");
    const std::string saved = file_bytes(place.target);
    require_links_kept(place);
    require_lines_kept(before, saved);
    const Loaded now = load(place.path);
    require_written(now, ls, dev, full);
    require_unwritten_kept(now, loaded_before, full);
    if (temporaries) {
        require(!fs::exists(temps.dead), "a save left the temporary file of an ended process");
        require(file_bytes(temps.live) == "in use", "a save touched the temporary file of a running process");
    }
    require(temporaries_in(place.target.parent_path()) == (temporaries ? 1u : 0u), "a save left a temporary file");

    require(file.save_settings(full), "a second save failed");
    require(file_bytes(place.target) == saved, "a second save of the same values changed the file");
    return 0;
}
