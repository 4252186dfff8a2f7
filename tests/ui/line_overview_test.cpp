// The line overview against three devices on one emulated line (3 and 7 at
// 9600 bit/s, 12 at 19200): what its rows show, how they follow the line,
// what the wire carries while it polls, and how it gives the line back to
// the main window. The emulator is changed by starting a new one on the same
// port path, which the tool reaches at its next reopening of the port.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "main_window/TFglav.h"
#include "formats/number_texts.h"
#include "widgets/radio_group.h"
#include "pages/readings_page.h"
#include "overview/TFobzor.h"
#include "overview/overview_model.h"
#include "rtu_frames.h"
#include "sim_process.h"
#include "tool_on_fake_line.h"
#include "ui_fixture.h"
#include "wire_log.h"

namespace {

constexpr int kSecondMs = 100;  // a polling second on the timers of the test

// torem-sim refuses a key given twice: the percent is a parameter of its own.
std::string device3(const std::string& more = "", const std::string& izmproc = "13.5") {
    return "addr=3,baud=9600,izmproc=" + izmproc + ",izmznach=8.1,name=ПР3" + more;
}
std::string device7(const std::string& more = "") { return "addr=7,baud=9600,izmproc=17.5,izmznach=10.5,name=ПР7" + more; }
std::string device12() { return "addr=12,baud=19200,izmproc=21.5,izmznach=12.9,step=5,name=ПР12"; }

std::string measurement_read(int address) { return hex_text(read_request(uint8_t(address), 4, 0x0010, 13)); }
std::string address_read(int address) { return hex_text(read_request(uint8_t(address), 3, 0x0800, 1)); }
// What the first turn of a device asks once: name, version, settings.
std::vector<std::string> first_reads(int address) {
    const auto a = uint8_t(address);
    return {measurement_read(address), hex_text(read_request(a, 4, 0x0200, 3)), hex_text(read_request(a, 4, 0x020A, 5)),
            hex_text(read_request(a, 3, 0x0A00, 8))};
}

QString percent(double value) { return measured_text(value).trimmed(); }

bool wait_rounds(TFobzor& overview, int rounds) {
    return QTest::qWaitFor([&] { return overview.poller().rounds_done() >= rounds; }, 20000);
}

const OverviewRow& row_of(TFobzor& overview, int address) {
    for (const OverviewRow& row : overview.poller().rows())
        if (row.address == address) return row;
    throw std::runtime_error("no row for the address");
}

QString cell(TFobzor& overview, int address, int column) {
    return OverviewModel::cell_text(row_of(overview, address), column);
}

TFobzor& open_overview(TFglav& glav) {
    MainWindowDriver(glav).trigger("N_obzor");
    TFobzor* overview = glav.obzor();
    if (!overview) throw std::runtime_error("no overview");
    return *overview;
}

// The devices on a line whose link path stays the same when the emulator is
// replaced, and the tool on it.
class ThreeDevices : public ::testing::Test {
protected:
    void SetUp() override {
        link_ = dir_.path().toStdString() + "/line";
        sim_ = start_sim({device3(), device7(), device12()});
    }

    std::unique_ptr<SimProcess> start_sim(const std::vector<std::string>& devices) {
        std::vector<std::string> args;
        for (const std::string& d : devices) args.insert(args.end(), {"--device", d});
        auto sim = std::make_unique<SimProcess>(args);
        // The tool's port is a link of the test's own, moved over to each new emulator at once.
        const std::string next = link_ + ".next";
        ::unlink(next.c_str());
        if (::symlink(sim->link_path().c_str(), next.c_str()) != 0 || ::rename(next.c_str(), link_.c_str()) != 0)
            throw std::runtime_error("cannot move the line's link");
        return sim;
    }

    // The old emulator goes once the tool has reached the new one, so that
    // no exchange meets a vanished line.
    void replace_sim(const std::vector<std::string>& devices) {
        auto next = start_sim(devices);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !requests_heard(*next).empty(); }, 10000));
        sim_ = std::move(next);
    }

    // The tool at address 3 and 9600 bit/s, the other two known to it.
    void start_tool() {
        config_.write_ini("[связь]\r\nНОМЕР=3\r\nСКОРОСТЬ=9600\r\nПЕРИОД ОПРОСА=1\r\n");
        run_ = std::make_unique<ToolRun>(config_, ports_at(link_));
        glav().set_polling_second_ms(kSecondMs);
        ASSERT_TRUE(run_->show_and_wait(1));
        main_window().speed_memory()[7] = 2;
        main_window().speed_memory()[12] = 3;
    }

    TFglav& glav() { return run_->glav(); }
    MainWindowDriver main_window() { return MainWindowDriver(glav()); }

    TFobzor& open_overview() { return ::open_overview(glav()); }

    QTemporaryDir dir_;
    std::string link_;
    std::unique_ptr<SimProcess> sim_;
    ConfigDir config_;
    std::unique_ptr<ToolRun> run_;
};

// The device search runs on the devices in process, on virtual time: no
// reply is ever cut short by a loaded machine, so every device is found.
TEST(OverviewAfterSearch, ListsEachDeviceAtItsSpeedWithItsValues) {
    ToolOnFakeLine tool({device3(), device7(), device12()});
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    glav.set_polling_second_ms(kSecondMs);
    ASSERT_TRUE(tool.show_and_wait(1));
    // The device search with Q once it has found address 12.
    tool.line.on_request = [&](const std::vector<uint8_t>&) {
        if (main_window.speed_memory()[12] != 0) QTest::keyClick(glav.windowHandle(), Qt::Key_Q);
    };
    main_window.trigger("N_poisk_pribor");
    tool.line.on_request = nullptr;
    for (int a : {3, 7, 12}) ASSERT_NE(main_window.speed_memory()[a], 0) << "device " << a << " found";
    const std::size_t before = tool.line.heard().size();

    TFobzor& overview = open_overview(glav);
    ASSERT_TRUE(wait_rounds(overview, 3));
    overview.poller().stop();

    const auto* model = overview.TVdevices->model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->headerData(OverviewModel::speed, Qt::Horizontal).toString(), "скорость");
    struct Expected {
        int address;
        const char* speed;
        const char* name;
        double percent;
        const char* value;
    };
    for (const Expected& e : {Expected{3, "9600", "ПР3", 13.5, "8.100 ТЕ"}, Expected{7, "9600", "ПР7", 17.5, "10.500 ТЕ"},
                              Expected{12, "19200", "ПР12", 21.5, "12.900 ТЕ"}}) {
        SCOPED_TRACE(e.address);
        EXPECT_EQ(cell(overview, e.address, OverviewModel::speed), e.speed);
        EXPECT_EQ(cell(overview, e.address, OverviewModel::name), e.name);
        EXPECT_EQ(cell(overview, e.address, OverviewModel::version), "V1.02 2026");
        EXPECT_EQ(cell(overview, e.address, OverviewModel::percent), percent(e.percent));
        EXPECT_EQ(cell(overview, e.address, OverviewModel::value), QString(e.value).replace('.', QLocale::system().decimalPoint()));
        EXPECT_EQ(cell(overview, e.address, OverviewModel::failures), "0");
        EXPECT_FALSE(cell(overview, e.address, OverviewModel::last_answer).isEmpty());
    }
    EXPECT_EQ(cell(overview, 12, OverviewModel::step), "5");

    // The wire: the first round asks each device once for its name, version
    // and settings; every later round is one measurement block per device.
    // Nothing else: the main window sent nothing in between.
    std::vector<std::string> expected;
    for (int a : {3, 7, 12})
        for (const std::string& f : first_reads(a)) expected.push_back(f);
    const std::vector<std::string> heard = tool.line.heard();
    while (expected.size() < heard.size() - before)
        for (int a : {3, 7, 12}) expected.push_back(measurement_read(a));
    expected.resize(heard.size() - before);  // a round begun when the poller stopped
    EXPECT_GE(expected.size(), 18u);
    EXPECT_EQ(std::vector<std::string>(heard.begin() + static_cast<std::ptrdiff_t>(before), heard.end()), expected);
}

TEST_F(ThreeDevices, RowsFollowTheLineAndASilentDeviceGoesGreyUntilItAnswers) {
    start_tool();
    TFobzor& overview = open_overview();
    ASSERT_TRUE(wait_rounds(overview, 1));

    // Device 3 reads a new value and device 7 falls silent.
    replace_sim({device3("", "55.25"), device7(",silent"), device12()});
    const int changed_at = overview.poller().rounds_done();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row_of(overview, 7).silent; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(overview, 3, OverviewModel::percent) == percent(55.25); }, 10000));
    EXPECT_LE(overview.poller().rounds_done() - changed_at, 2);

    const auto* model = overview.TVdevices->model();
    const int row7 = 1;
    EXPECT_TRUE(model->data(model->index(row7, OverviewModel::address), Qt::ForegroundRole).isValid());
    EXPECT_FALSE(model->data(model->index(0, OverviewModel::address), Qt::ForegroundRole).isValid());
    EXPECT_TRUE(cell(overview, 7, OverviewModel::last_failure).contains("не дождались ответа"))
        << cell(overview, 7, OverviewModel::last_failure).toStdString();
    EXPECT_GE(row_of(overview, 7).failures, 1u);

    // 3 and 12 go on answering while 7 stays silent.
    const auto answered3 = row_of(overview, 3).last_answer;
    const auto answered12 = row_of(overview, 12).last_answer;
    const int rounds = overview.poller().rounds_done();
    ASSERT_TRUE(wait_rounds(overview, rounds + 2));
    EXPECT_GT(row_of(overview, 3).last_answer, answered3);
    EXPECT_GT(row_of(overview, 12).last_answer, answered12);
    EXPECT_TRUE(row_of(overview, 7).silent);
    EXPECT_TRUE(overview.Lstatus->text().contains("ответили 2 из 3")) << overview.Lstatus->text().toStdString();

    // 7 answers again: its row comes back.
    replace_sim({device3(), device7(), device12()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row_of(overview, 7).silent; }, 10000));
    EXPECT_FALSE(model->data(model->index(row7, OverviewModel::address), Qt::ForegroundRole).isValid());
    EXPECT_EQ(cell(overview, 7, OverviewModel::percent), percent(17.5));
    EXPECT_TRUE(run_->boxes.shown.empty());
}

TEST_F(ThreeDevices, ClosingGivesTheMainWindowItsAddressSpeedStateAndPollingBack) {
    start_tool();
    glav().TabSheet1->RGtyp_opros->item(0)->click();
    main_window().trigger("ToolButton1");
    ASSERT_TRUE(main_window().polling_timer().isActive());
    const TLinkSettings settings = main_window().link();
    const uint32_t izmproc = glav().device().izmproc;
    const QString shown = glav().TabSheet1->LEizmproc->text();

    const std::size_t before = requests_heard(*sim_).size();
    TFobzor& overview = open_overview();
    EXPECT_FALSE(main_window().polling_timer().isActive());
    ASSERT_TRUE(wait_rounds(overview, 3));
    overview.close();
    const std::size_t during = requests_heard(*sim_).size();

    const TLinkSettings& now = main_window().link();
    EXPECT_EQ(now.sysnum, 3);
    EXPECT_EQ(now.baud, 9600u);
    EXPECT_EQ(now.scor(), 2);
    EXPECT_EQ(now.RIT, settings.RIT);
    EXPECT_EQ(now.tout_before, settings.tout_before);
    EXPECT_EQ(glav().device().izmproc, izmproc);
    EXPECT_EQ(glav().TabSheet1->LEizmproc->text(), shown);
    EXPECT_TRUE(main_window().polling_timer().isActive());

    // While the overview polled, only its requests went out: no address read
    // of the main window's polling among them.
    const std::vector<std::string> heard = requests_heard(*sim_);
    for (std::size_t i = before; i < during; ++i) EXPECT_NE(heard[i], address_read(3)) << "request " << i;
    // Afterwards the main window's polling talks to device 3 at 9600 again.
    ASSERT_TRUE(wait_requests(*sim_, during + 7));
    EXPECT_EQ(requests_heard(*sim_)[during], address_read(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests_heard(*sim_).size() >= during + 14; }, 10000));
    EXPECT_TRUE(main_window().polling_timer().isActive()) << "the tick's address read failed";
    EXPECT_TRUE(run_->boxes.shown.empty());
}

TEST_F(ThreeDevices, ChoosingARowMakesThatDeviceCurrentAndTheReadingsPageReadsIt) {
    start_tool();
    main_window().show_page(1);
    TFobzor& overview = open_overview();
    ASSERT_TRUE(wait_rounds(overview, 1));
    QPointer<TFobzor> watched(&overview);

    QTableView* view = overview.TVdevices;
    const QRect cell12 = view->visualRect(view->model()->index(2, OverviewModel::address));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell12.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell12.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 10000));

    EXPECT_EQ(main_window().link().sysnum, 12);
    EXPECT_EQ(main_window().link().baud, 19200u);
    EXPECT_EQ(main_window().left_column().address, "12");
    EXPECT_EQ(main_window().page(), 0);
    const QStringList panels = status_texts(glav());
    EXPECT_TRUE(panels.contains(" Адрес: 12")) << panels.join('|').toStdString();
    EXPECT_TRUE(panels.contains(" Скорость: 19200")) << panels.join('|').toStdString();
    EXPECT_EQ(glav().TabSheet1->LEizmproc->text(), measured_text(21.5));
    EXPECT_EQ(glav().Ed_name->text().trimmed(), "ПР12");
}

TEST_F(ThreeDevices, EnterOnTheCurrentRowChoosesIt) {
    start_tool();
    TFobzor& overview = open_overview();
    ASSERT_TRUE(wait_rounds(overview, 1));
    QPointer<TFobzor> watched(&overview);
    overview.TVdevices->setCurrentIndex(overview.TVdevices->model()->index(1, 0));
    QTest::keyClick(overview.TVdevices, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 10000));
    EXPECT_EQ(main_window().link().sysnum, 7);
    EXPECT_EQ(main_window().link().baud, 9600u);
    EXPECT_EQ(glav().TabSheet1->LEizmproc->text(), measured_text(17.5));
}

TEST_F(ThreeDevices, SaveWritesOneCsvRowPerDevicePerRound) {
    start_tool();
    TFobzor& overview = open_overview();
    QTemporaryDir out;
    const QString path = out.path() + "/line.csv";
    overview.set_csv_path_chooser([&] { return path; });
    overview.Bsave->click();
    const int from = overview.poller().rounds_done();
    ASSERT_TRUE(wait_rounds(overview, from + 2));
    overview.close();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[0], "time,address,percent,ohm,step,pulses,R,N,U");
    // Whole rounds only, the devices in their order, with a decimal point.
    ASSERT_EQ((lines.size() - 1) % 3, 0);
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(',');
        ASSERT_EQ(fields.size(), 9) << lines[i].toStdString();
        EXPECT_EQ(fields[1], QString::number(std::array{3, 7, 12}[std::size_t(i - 1) % 3]));
    }
    EXPECT_EQ(lines[1].split(',').mid(2, 2), (QStringList{"13.500", "8.100"}));
    EXPECT_EQ(lines[3].split(',')[6], "6");  // R of device 12, read once
}

TEST_F(ThreeDevices, ACsvFileThatCannotTakeTheRowsIsToldOnceAndTheRoundsGoOn) {
    start_tool();
    TFobzor& overview = open_overview();
    QString path;
    overview.set_csv_path_chooser([&] { return path; });

    // A FIFO nobody reads is refused at once, never waited for.
    QTemporaryDir out;
    path = out.path() + "/fifo";
    ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    overview.Bsave->click();
    EXPECT_EQ(overview.Lstatus->text(), "файл не открывается: " + path + ": " + std::strerror(ENXIO));
    EXPECT_FALSE(overview.csv().is_open());

    // A full disk: every round's rows fail, and that is told once.
    path = "/dev/full";
    overview.Bsave->click();
    const int from = overview.poller().rounds_done();
    ASSERT_TRUE(wait_rounds(overview, from + 2));
    const QString told = QStringLiteral("файл обзора линии /dev/full: запись не удалась: ") + std::strerror(ENOSPC);
    EXPECT_EQ(main_window().info_lines().count(told), 1);
    EXPECT_TRUE(overview.Lstatus->text().endsWith("; " + told)) << overview.Lstatus->text().toStdString();
    EXPECT_TRUE(overview.poller().running());
}

}  // namespace
