// The window on torem-sim's devices in this process, on the fake port and
// virtual time: the same bytes as on a pty, with no timing left to chance.
#include <QAction>
#include <algorithm>
#include <QLineEdit>
#include <QWindow>

#include "main_window/TFglav.h"
#include "rtu_frames.h"
#include "tool_on_fake_line.h"
#include "wire_log.h"

namespace {

TEST(FakeLine, ActivationReadsTheDeviceAsOnThePty) {
    ToolOnFakeLine tool({"addr=5,baud=9600,name=ТОРЕМ5,version=V1.02 demo,v_ind=1"});
    ASSERT_TRUE(tool.show_and_wait(1));

    const auto& heard = tool.line.heard();
    ASSERT_GE(heard.size(), 1u);
    EXPECT_EQ(heard.front(), hex_text(read_request(5, 3, 0x0800, 1))) << "the address read first";
    EXPECT_EQ(heard.back(), hex_text(read_request(5, 4, 0x020A, 5))) << "the version read last";
    EXPECT_EQ(tool.window().speed_memory()[5], 2) << "speed code of 9600 bit/s";
    EXPECT_EQ(tool.glav().Ed_name->text(), "ТОРЕМ5");
    EXPECT_EQ(tool.glav().Ed_version->text(), "V1.02 demo");
    EXPECT_GT(tool.clock.now_us, 0) << "the exchanges took virtual time";
}

TEST(FakeLine, DeviceAtAnotherSpeedStaysSilent) {
    ToolOnFakeLine tool({"addr=5,baud=19200"});
    ASSERT_TRUE(tool.show_and_wait(1));
    EXPECT_EQ(tool.line.heard().front(), hex_text(read_request(5, 3, 0x0800, 1)));
    EXPECT_TRUE(tool.glav().Ed_name->text().isEmpty());
}

}  // namespace

namespace {

// Q pressed as the probe of address 8 goes out ends the number search
// after that address, with both devices found at their speed.
TEST(FakeLine, NumberSearchEndsOnQ) {
    ToolOnFakeLine tool({"addr=3,baud=9600", "addr=7,baud=9600"});
    ASSERT_TRUE(tool.show_and_wait(1));
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    FakeWire wire(tool.line);
    wire.mark();
    tool.line.on_request = [&](const std::vector<uint8_t>& request) {
        if (request[0] == 8) QTest::keyClick(glav.windowHandle(), Qt::Key_Q);
    };
    main_window.trigger("N_poisk_num");
    const auto heard = wire.take();
    const std::string probe8 = hex_text(read_request(8, 3, 0x0800, 1));
    const std::string probe9 = hex_text(read_request(9, 3, 0x0800, 1));
    EXPECT_NE(std::find(heard.begin(), heard.end(), probe8), heard.end());
    EXPECT_EQ(std::find(heard.begin(), heard.end(), probe9), heard.end()) << "no probe after address 8";
    EXPECT_EQ(main_window.speed_memory()[3], 2);
    EXPECT_EQ(main_window.speed_memory()[7], 2);
}

}  // namespace
