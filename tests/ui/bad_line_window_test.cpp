// The real main window on a bad line and with a bad settings file: an
// adapter that echoes, addresses that are no device address, port paths that
// are no port, a settings file the user made read-only.
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "main_window/TFglav.h"
#include "pages/readings_page.h"
#include "wait_window/TFmsg.h"
#include "link/serial_link.h"
#include "rtu_frames.h"
#include "sim_process.h"
#include "ui_fixture.h"

namespace {

// The frames the sim heard, as "05 03 08 00 00 01 87 EE", in order.
std::vector<std::string> heard(const SimProcess& sim) {
    std::vector<std::string> frames;
    for (const auto& line : sim.log_lines()) {
        const auto at = line.find(" in  ");
        // Lines without the incoming mark are skipped, so the result holds requests only.
        if (at == std::string::npos) continue;
        const auto note = line.find(" --", at);
        // The mark " in  " is five characters long. With the mark at 10 and a note at 38, the
        // frame starts at 15 and takes 38 - 10 - 5 = 23 characters, the length of eight bytes in
        // hex. Without a note the rest of the line is taken.
        frames.push_back(line.substr(at + 5, note == std::string::npos ? std::string::npos : note - at - 5));
    }
    return frames;
}

// Address 0 is the Modbus broadcast address, so a frame that starts with "00 " went to every
// device on the line. An empty list passes, so callers also check that something was heard.
bool none_to_broadcast(const std::vector<std::string>& frames) {
    for (const auto& f : frames)
        if (f.rfind("00 ", 0) == 0) return false;
    return true;
}

// Binary mode keeps the \r\n line ends as they are on disk. A file that cannot be opened gives an
// empty string.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Focus goes to the search-wait window and back: the main window's
// activation sequence runs again.
void activate_again(ToolRun& run) {
    // The activation count is a total, so this helper fits a run that has had exactly one
    // activation. A failed ASSERT leaves only the helper; the calling test goes on.
    QWidget& msg = run.program->msg();
    msg.show();
    msg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&msg));
    msg.hide();
    run.glav().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&run.glav()));
    ASSERT_TRUE(run.wait_activations(2));
}

// The version is ten characters long and fills the five registers of the version read.
const char* const kDevice = "addr=5,baud=9600,name=ТОРЕМ5,version=V1.02 echo,kol_step=12";

// Copies of what one run left behind, because the sim and the window are gone when activate()
// returns.
struct Shown {
    std::vector<std::string> frames;
    QString name, version, kol_step;
    int errors;
};

// Runs one whole activation against its own sim and settings folder. The checks are EXPECT, since
// ASSERT cannot be used in a function that returns a value.
Shown activate(const std::vector<std::string>& sim_args) {
    SimProcess sim(sim_args);
    ConfigDir config;
    ToolRun run(config, ports_at(sim.link_path()));
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    EXPECT_TRUE(run.show_and_wait(1));
    const std::string version_read = hex_text(read_request(5, 4, 0x020A, 5));
    // The version read is the activation's last request. Once the log has it, heard() below sees
    // the complete list.
    EXPECT_TRUE(sim.wait_for_log(version_read));
    EXPECT_TRUE(run.boxes.shown.empty());
    EXPECT_EQ(main_window.link().sysnum, 5);
    return {heard(sim), glav.Ed_name->text(), glav.Ed_version->text(), glav.TabSheet1->LEkol_step->text(),
            main_window.info_list().count()};
}

TEST(BadLineWindow, OnAnEchoingLineTheActivationReadsTheDeviceAsOnAGoodOne) {
    const Shown good = activate({"--device", kDevice});
    const Shown echoed = activate({"--echo", "--device", kDevice});
    // The echo must cost no repeated or dropped request, so the frames are compared with those of
    // the clean run.
    EXPECT_EQ(echoed.frames, good.frames);
    EXPECT_EQ(echoed.name, "ТОРЕМ5");
    EXPECT_EQ(echoed.version, "V1.02 echo");
    EXPECT_EQ(echoed.kol_step, "12");
    EXPECT_EQ(echoed.errors, 0);
    EXPECT_EQ(good.errors, 0);
}

TEST(BadLineWindow, AnEchoingLineWithoutADeviceIsNoAnswerAndNoBroadcastFollows) {
    // The echo is all that comes back. Taken for a reply, 05 03 08 00 00 01 87 EE has 00 00 where
    // the address value stands, and the tool would go on with address 0.
    SimProcess sim({"--echo", "--device", "addr=5,silent"});
    ConfigDir config;
    ToolRun run(config, ports_at(sim.link_path()));
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(run.show_and_wait(1));
    EXPECT_EQ(main_window.link().sysnum, 5);
    EXPECT_TRUE(glav.Ed_name->text().isEmpty()) << "no full query without an answer";
    // A second activation asks the same address again.
    activate_again(run);
    const auto frames = heard(sim);
    // One address read for each activation: no repeat and nothing after it.
    EXPECT_EQ(frames, std::vector<std::string>(2, hex_text(read_request(5, 3, 0x0800, 1))));
}

TEST(BadLineWindow, AnAddressOutsideTheDeviceRangeInTheFileIsTheDefault) {
    // Device addresses run from 1 to 247. 248 is the first above them; cut to one byte, 256 would
    // turn into 0, the broadcast address, and 300 into 44.
    for (const char* nomer : {"0", "256", "300", "248"}) {
        SCOPED_TRACE(nomer);
        SimProcess sim({"--device", "addr=1"});
        ConfigDir config;
        config.write_ini(std::string("[связь]\r\nНОМЕР=") + nomer + "\r\n");
        ToolRun run(config, ports_at(sim.link_path()));
        ASSERT_TRUE(run.show_and_wait(1));
        EXPECT_EQ(run.window().link().sysnum, 1);
        EXPECT_EQ(run.window().left_column().address, "1");
        ASSERT_TRUE(sim.wait_for_log(hex_text(read_request(1, 4, 0x020A, 5))));
        const auto frames = heard(sim);
        EXPECT_EQ(frames.front(), hex_text(read_request(1, 3, 0x0800, 1)));
        EXPECT_TRUE(none_to_broadcast(frames));
    }
}

TEST(BadLineWindow, ADeviceReportingAddressZeroFailsTheCheckAndKeepsTheAddress) {
    // The device answers at address 5, but its address register holds 0, so the reply is well
    // formed and only its value is wrong.
    SimProcess sim({"--device", "addr=5,report_addr=0"});
    ConfigDir config;
    ToolRun run(config, ports_at(sim.link_path()));
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(run.show_and_wait(1));
    EXPECT_EQ(main_window.link().sysnum, 5);
    EXPECT_EQ(main_window.left_column().address, "5");
    EXPECT_EQ(main_window.speed_memory()[0], 0);
    activate_again(run);
    EXPECT_TRUE(none_to_broadcast(heard(sim)));
    EXPECT_EQ(heard(sim).size(), 2u);  // the address read, twice; nothing more
}

TEST(BadLineWindow, APortPathThatIsNoTerminalFailsTheSetUpAndIsLeftAsItWas) {
    namespace fs = std::filesystem;
    ConfigDir config;
    config.write_ini("[связь]\r\nНОМЕР=5\r\n");
    const std::string dir = utf8(config.dir());
    std::ofstream(dir + "/plain", std::ios::binary) << "log of another program\n";
    fs::create_directory(dir + "/folder");
    for (const std::string& path : {utf8(config.ini_path()), dir + "/plain", dir + "/folder"}) {
        SCOPED_TRACE(path);
        // A folder has no bytes to compare, so its entry stays empty and is not used.
        const std::string before = fs::is_regular_file(path) ? file_bytes(path) : "";
        ToolRun run(config, ports_at(path));
        ASSERT_TRUE(run.show_and_wait(1));
        // The address read is still tried after the failed set-up. Its send fails with EBADF, the
        // error for a descriptor that is not open, which gives the second box.
        EXPECT_EQ(run.boxes.shown,
                  (std::vector<std::string>{kMsgInitFailed, kMsgSendFailed + std::to_string(EBADF)}));
        // Compared before the window closes: closing deals with the settings file, and that file
        // is the first path tried.
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(file_bytes(path), before);
        }
        EXPECT_TRUE(fs::is_directory(dir + "/folder"));
        run.glav().close();
    }
}

TEST(BadLineWindow, AReadOnlySettingsFileIsToldAtCloseAndLeftAsItWas) {
    ConfigDir config;
    config.write_ini("[связь]\r\nНОМЕР=5\r\n");
    const std::string ini = utf8(config.ini_path());
    ::chmod(ini.c_str(), 0444);
    const std::string before = config.read_raw();
    SilentLine line;
    ToolRun run(config, ports_at(line.path()));
    ASSERT_TRUE(run.show_and_wait(1));
    EXPECT_TRUE(run.boxes.shown.empty());
    EXPECT_TRUE(run.glav().close());
    ASSERT_EQ(run.boxes.shown.size(), 1u);
    EXPECT_EQ(run.boxes.shown[0], "Файл настроек " + ini +
                                      " недоступен: Permission denied. Настройки этого сеанса не сохранятся.");
    EXPECT_EQ(config.read_raw(), before);
    struct stat st {};
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    // The mask drops the file type bits, so a regular file's 0100444 becomes 0444. This also
    // notices a file replaced by one with the same text but other permissions.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

}  // namespace
