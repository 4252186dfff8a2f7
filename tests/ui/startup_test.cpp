// Start-up: the windows, the creation values, the settings file and the
// first activation, against a line nobody answers on.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "settings_holder/TFMsetup.h"
#include "main_window/TFglav.h"
#include "wait_window/TFmsg.h"
#include "port_window/TFcomdcb.h"
#include "fakes/first_start_file.h"
#include "link/serial_link.h"
#include "codec/cp1251.h"
#include "protocol/crc.h"
#include "ui_fixture.h"

namespace {


// Function 3 reads one register at 0x0800. The CRC follows low byte first, as Modbus RTU sends it:
// for address 5 it is 0xEE87, so the frame ends in 87 EE.
std::vector<uint8_t> address_read(uint8_t address) {
    std::vector<uint8_t> frame = {address, 0x03, 0x08, 0x00, 0x00, 0x01};
    const uint16_t crc = crc16_modbus(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

// Checks two states in turn: the program as constructed, and the program after its first
// activation. The test writes no settings file beforehand, so the one it reads back was made by
// the program.
TEST(Startup, FirstStartWithoutSettingsFileCreatesItAndActivatesOnce) {
    ConfigDir config;
    SilentLine line;
    ToolRun run(config, ports_at(line.path()));
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);

    // Created, not yet shown: the file is there, the creation values stand.
    EXPECT_EQ(config.read_ini(), kFirstStartFile);
    EXPECT_EQ(config.read_raw(), utf8_to_cp1251(kFirstStartFile)) << "the file is in Windows-1251";
    // Before the activation the panels hold bare captions; the same call further down expects them
    // filled with the loaded values.
    EXPECT_EQ(status_texts(glav),
              (QStringList{"ПОРТ:", "Адрес", "Скорость:", "паритет:", "стопбит:", ""}));
    EXPECT_EQ(glav.windowTitle(), "ТЕСТОВАЯ - проверка интерфейса  RS485 для щитовых приборов");
    EXPECT_EQ(main_window.left_column().port, "COM1");
    EXPECT_EQ(main_window.left_column().speed, "9600");
    EXPECT_EQ(main_window.left_column().parity, "нет ");
    EXPECT_EQ(main_window.left_column().stop_bits, "1");
    EXPECT_EQ(main_window.left_column().address, "5");
    EXPECT_EQ(glav.help_file(), "torem.hlp");
    EXPECT_EQ(glav.activation_count(), 0);

    ASSERT_TRUE(run.show_and_wait(1));
    EXPECT_EQ(status_texts(glav),
              (QStringList{" Порт: COM1", " Адрес: 5", " Скорость: 9600", " паритет: нет ", " стопбит:1", ""}));
    EXPECT_EQ(main_window.left_column().period, "2") << "entry period_index 1";

    // Silent device: the address read went out, and nothing is reported.
    EXPECT_EQ(line.take_written(), address_read(5));
    EXPECT_EQ(line.line_speed(), 9600u);
    EXPECT_EQ(main_window.speed_memory()[5], 0);
    EXPECT_TRUE(run.boxes.shown.empty());
    EXPECT_EQ(main_window.info_list().count(), 0);
    EXPECT_EQ(glav.LBtuda->count(), 0) << "the activation's address read is not shown in the monitor";
    EXPECT_TRUE(glav.Ed_name->text().isEmpty());
    // These are the time-outs after the activation; a start from an existing complete file has
    // them at zero until then.
    EXPECT_EQ(main_window.link().RIT, 2);
    EXPECT_EQ(main_window.link().RTTM, 10);
    EXPECT_EQ(main_window.link().RTTC, 8);

    // Nothing more happens while the window keeps the focus.
    QTest::qWait(200);
    // Still 1 after the 200 ms wait: the event loop ran and brought no second activation.
    EXPECT_EQ(glav.activation_count(), 1);
    // The first take_written removed the address read, so bytes found here would be a second
    // transmission, such as a repeat after a time-out.
    EXPECT_TRUE(line.take_written().empty());
}

TEST(Startup, TheOtherWindowsExistHiddenWithTheirCaptions) {
    ConfigDir config;
    // The program is only constructed, not shown, so no activation runs and the missing ports play
    // no part.
    ToolRun run(config, missing_ports(config));
    EXPECT_FALSE(run.program->msetup().isVisible());
    EXPECT_EQ(run.program->msetup().windowTitle(), "для .INI");
    EXPECT_FALSE(run.program->msg().isVisible());
    EXPECT_FALSE(run.program->comdcb().isVisible());
    EXPECT_EQ(run.program->comdcb().windowTitle(), "об СОМ порте поспрошаем");
}

}  // namespace
