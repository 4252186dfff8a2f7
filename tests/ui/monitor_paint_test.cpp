// When the packet monitor's lines reach the screen: each exchange's request
// and reply are painted before the next request goes out, and only then.
#include <QEvent>
#include <QListWidget>
#include <QObject>

#include <string>
#include <vector>

#include "main_window/TFglav.h"
#include "main_window_driver.h"
#include "tool_on_fake_line.h"

namespace {

QString line_of(const QListWidget* list) { return list->count() == 1 ? list->item(0)->text() : QString(); }

// The text a monitor list showed when it was last painted.
class PaintedLine : public QObject {
public:
    explicit PaintedLine(QListWidget* list) : list_(list) { list->viewport()->installEventFilter(this); }
    QString painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = line_of(list_);
        return false;
    }

private:
    QListWidget* list_;
};

// What was on the monitor and what was on the screen as a request went out.
struct AtRequest {
    QString sent_shown, sent_painted, received_shown, received_painted;
};

TEST(PacketMonitor, EachExchangeIsOnTheScreenBeforeTheNextRequestGoesOut) {
    ToolOnFakeLine tool({"addr=5,baud=9600", "addr=6,baud=9600,silent"});
    ASSERT_TRUE(tool.show_and_wait(1));
    TFglav& glav = tool.glav();
    MainWindowDriver window = tool.window();
    QListWidget& sent_list = window.control<QListWidget>("LBtuda");
    QListWidget& received_list = window.control<QListWidget>("LBsuda");
    PaintedLine sent(&sent_list), received(&received_list);
    std::vector<AtRequest> requests;
    tool.line.on_request = [&](const std::vector<uint8_t>&) {
        requests.push_back({line_of(&sent_list), sent.painted, line_of(&received_list), received.painted});
    };

    glav.query_all();  // six exchanges with the device
    window.set_address(6);
    glav.query_all();  // six with a device that never answers
    ASSERT_EQ(requests.size(), 12u);
    for (std::size_t i = 1; i < requests.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i + 1));
        EXPECT_FALSE(requests[i].sent_shown.isEmpty());
        EXPECT_EQ(requests[i].sent_painted, requests[i].sent_shown);
        EXPECT_EQ(requests[i].received_painted, requests[i].received_shown);
    }
    EXPECT_EQ(requests[7].received_shown, "нет ответа") << "the silent device's first reply line";
}

}  // namespace
