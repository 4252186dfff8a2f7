// The packet monitor, the information list and the status bar.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEvent>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <vector>

#include "main_window/TFglav.h"
#include "pages/readings_page.h"
#include "protocol/line_trace.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "rtu_frames.h"
#include "sim_process.h"
#include "tool_on_fake_line.h"
#include "ui_fixture.h"

namespace {

QString line_of(const QListWidget* list) { return list->count() == 1 ? list->item(0)->text() : QStringLiteral("?"); }

TEST(PacketMonitor, ShowsASevenByteReplyAndThenNoReply) {
    SimProcess sim({"--device", "addr=5,baud=9600"});
    ConfigDir config;
    ToolRun run(config, ports_at(sim.link_path()));
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(run.show_and_wait(1));

    glav.master().read_registers(glav.master().settings().sysnum, fn::read_holding, reg::address, 1);
    glav.show_packets();
    EXPECT_EQ(line_of(glav.LBtuda), "05 03 08 00 00 01 87 EE ");
    EXPECT_EQ(line_of(glav.LBsuda), "05 03 02 00 05 89 87  dl=7");

    main_window.set_address(9);  // nobody there
    glav.master().read_registers(glav.master().settings().sysnum, fn::read_holding, reg::address, 1);
    glav.show_packets();
    EXPECT_EQ(line_of(glav.LBtuda).toStdString(), hex_text(read_request(9, 3, 0x0800, 1)) + " ");
    EXPECT_EQ(line_of(glav.LBsuda), "нет ответа");
}

// A reply from another address: the hunt for the address byte passes over
// its first bytes and takes a data byte for the address. The reply line and
// the trace show every byte that came, those passed over marked.
TEST(PacketMonitor, ShowsTheBytesTheHuntPassedOverMarked) {
    const std::string trace_path = ::testing::TempDir() + "/hunted_past.trace";
    std::remove(trace_path.c_str());
    LineTrace trace;
    ASSERT_EQ(trace.open(trace_path), "");
    ToolOnFakeLine tool({"addr=5,baud=9600,res=5,reply_addr=6"});
    TFglav& glav = tool.glav();
    glav.link().set_observer(&trace);
    ASSERT_TRUE(tool.show_and_wait(1));

    QTest::mouseDClick(glav.TabSheet1->LEres, Qt::LeftButton);  // the line carries 06 03 02 00 05 CD 87
    EXPECT_EQ(line_of(glav.LBsuda), "[пропущено: 06 03 02 00] 05 CD 87  dl=3");
    glav.link().set_observer(nullptr);

    std::ifstream in(trace_path);
    std::string line, last_reply;
    while (std::getline(in, line))
        if (line.find(" <- ") != std::string::npos) last_reply = line.substr(line.find(" <- "));
    EXPECT_EQ(last_reply, " <- [пропущено: 06 03 02 00] 05 CD 87 [статус 1] | 9 совсем не та функция в ответном сообщении");
}

TEST(PacketMonitor, EmptyBuffersShowTheirTexts) {
    ConfigDir config;
    ToolRun run(config, missing_ports(config));
    TFglav& glav = run.glav();
    glav.exchange().tx_len = 0;
    glav.exchange().rx_count = 0;
    glav.show_packets();
    EXPECT_EQ(line_of(glav.LBtuda), "нет сообщений");
    EXPECT_EQ(line_of(glav.LBsuda), "нет ответа");
}

TEST(InformationList, FailedExchangesOfTheFullQueryAddOneLineEach) {
    ToolOnFakeLine tool({});
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(tool.show_and_wait(1));
    glav.query_all();
    const QString no_answer = QString::fromStdString(result_text(rc::no_answer));
    ASSERT_EQ(main_window.info_list().count(), 6) << "one line for each of the six reads";
    for (int i = 0; i < 6; ++i) EXPECT_EQ(main_window.info_lines().value(i), no_answer);
    EXPECT_EQ(line_of(glav.LBsuda), "нет ответа");
}

TEST(InformationList, InfoOnAHiddenListClickClearsDoubleClickHides) {
    ToolOnFakeLine tool({});
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(tool.show_and_wait(1));
    QListWidget* list = &main_window.info_list();
    EXPECT_EQ(list->toolTip(), "ИНФОРМАЦИОННОЕ ОКНО");

    list->hide();
    glav.info("первая");
    glav.info("вторая");
    EXPECT_FALSE(list->isVisible()) << "info does not show the list";
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "вторая");
    EXPECT_EQ(list->currentRow(), -1) << "nor selects a line";

    list->show();
    const QPoint on_first_line = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, on_first_line);
    EXPECT_EQ(list->count(), 0) << "a click clears the list";
    EXPECT_TRUE(list->isVisible());

    glav.info("третья");
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_FALSE(list->isVisible()) << "a double click hides it";
}

// Paints seen while a number search runs: those of the rightmost panel
// with an address in progress (the steps), and those of the rest of the
// status bar or of the window under it, counted up to each step.
class StatusBarPaints : public QObject {
public:
    explicit StatusBarPaints(TFglav& glav) : glav_(glav) { qApp->installEventFilter(this); }
    ~StatusBarPaints() override { qApp->removeEventFilter(this); }
    std::vector<int> others_before_step;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        QStatusBar* bar = glav_.statusBar();
        const auto& region = static_cast<QPaintEvent*>(event)->region();
        if (watched == glav_.StatusBar1[5]) {
            if (glav_.StatusBar1[5]->text().startsWith(QStringLiteral(" Номер: "))) others_before_step.push_back(others_);
        } else if (watched == bar || (watched == &glav_ && region.intersects(bar->geometry()))) {
            ++others_;
        } else {
            for (std::size_t i = 0; i < 5; ++i)
                if (watched == glav_.StatusBar1[i]) ++others_;
        }
        return false;
    }

private:
    TFglav& glav_;
    int others_ = 0;
};

// The number search shows each address in the rightmost panel and paints it
// at once: that paints the panel alone, and lays nothing out again (a new
// layout of the bar repaints all of it and the window beneath).
TEST(StatusBar, NumberSearchStepsRepaintTheirPanelAlone) {
    SimProcess sim({"--request-wire", "--device", "addr=100,baud=115200"});
    ConfigDir config;
    config.write_ini("[связь]\r\nНОМЕР=5\r\nСКОРОСТЬ=115200\r\nПЕРИОД ОПРОСА=0\r\n");
    ToolRun run(config, ports_at(sim.link_path()));
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(run.show_and_wait(1));

    constexpr int kLastAddress = 12;
    QTimer at_last_address;  // fires inside the search's pauses
    QObject::connect(&at_last_address, &QTimer::timeout, [&] {
        if (main_window.link().sysnum < kLastAddress) return;
        QTest::keyClick(glav.windowHandle(), Qt::Key_Q);
        at_last_address.stop();
    });
    at_last_address.start(1);
    StatusBarPaints paints(glav);
    main_window.trigger("N_poisk_num");

    const std::vector<int>& before = paints.others_before_step;
    ASSERT_GE(before.size(), std::size_t{kLastAddress - 1}) << "a paint of the panel for each address";
    // The first steps may still meet the bar's repaint for the address panel
    // set as the search begins.
    EXPECT_EQ(before.back() - before[2], 0) << "paints of the rest of the bar between steps 3 and " << before.size();
}

}  // namespace
