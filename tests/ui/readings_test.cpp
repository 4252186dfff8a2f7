// The readings page on torem-sim's device: what a full query shows, the
// group readers, the single-value reads and the two settings the page
// writes. The page runs on the device in process, on the fake port and
// virtual time; the writes and the full query that finds them run once more
// against torem-sim on a pty, at the line's real pace.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QApplication>
#include <QTest>

#include "main_window/TFglav.h"
#include "pages/calibration_page.h"
#include "fakes/row_name.h"
#include "formats/number_texts.h"
#include "widgets/pictures.h"
#include "widgets/radio_group.h"
#include "widgets/track_bar.h"
#include "pages/readings_page.h"
#include "protocol/result_codes.h"
#include "rtu_frames.h"
#include "sim_process.h"
#include "tool_on_fake_line.h"
#include "ui_fixture.h"
#include "wire_log.h"

namespace {

// Tests start the tool on a simulated device described by a string of items, let the first
// activation run the full query, then click controls and compare both the widget texts and the
// exact requests on the line. The fixtures remember how many requests the activation made, so what
// they return as new is only what a test caused itself. The device strings use address 5 at 115200
// like this ini text; if the two differed, the reads would go unanswered.
const char* const kIni = "[связь]\r\nНОМЕР=5\r\nСКОРОСТЬ=115200\r\n";
// Device 5 at 115200 bit/s whose readings the tests below change.
const char* const kDevice =
    "addr=5,baud=115200,light=1,v_ind=2,step=0,tew=20.0,res=6,izmproc=47.5,izmznach=28.5,proc=47.25,te=-1.5,procw=47.5";

// A device at another address and speed: nobody answers the tool.
const char* const kNobody = "addr=247,baud=19200";

// The shown picture of a group, by its name ("" when none or several are shown).
QString shown_of(std::initializer_list<Picture*> pictures) {
    QString shown;
    // The first shown picture gives its name and a second one turns the result into "several".
    // isHidden() is the widget's own flag, so the result does not depend on the page being on
    // screen.
    for (Picture* p : pictures)
        if (!p->isHidden()) shown = shown.isEmpty() ? p->objectName() : QStringLiteral("several");
    return shown;
}

// Device items a row leaves out keep the emulator's starting values, which is why two rows without
// izm_imp expect the same 17700 pulses.
struct PageRow {
    const char* name;
    const char* device;  // torem-sim items after addr and baud
    // What the page shows after the full query.
    const char* K1;
    const char* K2;
    const char* led_P;
    const char* led_K1;
    const char* led_K2;
    const char* led_I;
    const char* switches;  // the switches shown on, as "PR BL"
    // Each position takes two characters of the device's text, and blanks fill up the end: "  12.3
    // " becomes "  ", "12", ".3" and "  ".
    const char* display;   // the four positions joined by '|'
    bool red;
    const char* unit;
    // nullptr stands for kStepUnknownText, expected when res is 0 and there is nothing to divide
    // by.
    const char* step;
    const char* pulses;
};

// A switch is shown on when its input bit is clear, with PR, ST, BL and Z at bits 0 to 3: 0x0A has
// bits 1 and 3 set, so PR and BL are on, and 0x00 shows all four. With step=0 the range comes from
// tew and res: 12.0 / 6 = 2, plus 1 gives "3-4". A step other than 0 is shown itself, as " 2".
const PageRow kPageRows[] = {
    {"Coils25Inputs0A", "coils=0x25,inputs=0x0A,display=1.2 3 4 ,ci=0,v_ind=2,izm_imp=70000,step=0,tew=20.0,res=6",
     "K1 включен", "K2 выключен", "Image_svd_P_on", "Image_svd_K1_off", "Image_svd_K2_off", "Image_svd_I_on", "PR BL",
     "1.|2 |3 |4 ", false, " Ом", "4-5", "70000     (00011170 hex)"},
    {"CoilsA0Red", "coils=0xA0,inputs=0x05,display=1.2 3 4 ,ci=1,v_ind=1,izm_imp=4096,step=2", "K1 выключен",
     "K2 выключен", "Image_svd_P_mig", "Image_svd_K1_off", "Image_svd_K2_off", "Image_svd_I_off", "ST Z",
     "1.|2 |3 |4 ", true, " %", " 2", "4096     (00001000 hex)"},
    {"CoilsFFStepOfThree", "coils=0x1F,inputs=0x00,display=  12.3 ,v_ind=3,step=0,tew=12.0,res=6", "K1 включен",
     "K2 включен", "Image_svd_P_off", "Image_svd_K1_on", "Image_svd_K2_on", "Image_svd_I_on", "PR ST BL Z",
     "  |12|.3|  ", false, "ступень", "3-4", "17700     (00004524 hex)"},
    {"NoRNoStep", "res=0,step=0,tew=5.0", "K1 включен", "K2 выключен", "Image_svd_P_off", "Image_svd_K1_on",
     "Image_svd_K2_off", "Image_svd_I_off", "PR", "  |  |  |4 ", false, "ступень", nullptr,
     "17700     (00004524 hex)"},
};

class FullQueryPage : public ::testing::TestWithParam<PageRow> {};

TEST_P(FullQueryPage, ShowsTheDevicesPanel) {
    const PageRow& row = GetParam();
    ToolOnFakeLine tool({std::string("addr=5,baud=115200,") + row.device}, {}, kIni);
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(tool.show_and_wait(1));  // the activation runs the full query
    TReadingsPage& page = *glav.TabSheet1;
    // An unanswered read would leave a line here, so an empty list shows that the values below
    // were really read. The first line is printed on failure.
    ASSERT_EQ(main_window.info_list().count(), 0) << utf8(main_window.info_lines().value(0));

    EXPECT_EQ(page.LkluchK1->text(), row.K1);
    EXPECT_EQ(page.LkluchK2->text(), row.K2);
    // The expected picture follows from the row's text. The LED pictures have columns of their own
    // because they can differ from the relay: the first row has K1 on with its LED off.
    EXPECT_EQ(shown_of({page.Image_K1_on, page.Image_K1_off}), QString(row.K1).endsWith("выключен") ? "Image_K1_off" : "Image_K1_on");
    EXPECT_EQ(shown_of({page.Image_K2_on, page.Image_K2_off}), QString(row.K2).endsWith("выключен") ? "Image_K2_off" : "Image_K2_on");
    EXPECT_EQ(shown_of({page.Image_svd_P_off, page.Image_svd_P_on, page.Image_svd_P_mig}), row.led_P);
    EXPECT_EQ(shown_of({page.Image_svd_K1_off, page.Image_svd_K1_on}), row.led_K1);
    EXPECT_EQ(shown_of({page.Image_svd_K2_off, page.Image_svd_K2_on}), row.led_K2);
    EXPECT_EQ(shown_of({page.Image_svd_I_off, page.Image_svd_I_on, page.Image_svd_I_mig}), row.led_I);

    QStringList on;
    // The order here is the order of the names in the rows' switches text; changing one means
    // changing the other.
    const std::pair<const char*, Picture*> switches[] = {
        {"PR", page.Image_swPR_on}, {"ST", page.Image_swST_on}, {"BL", page.Image_swBL_on}, {"Z", page.Image_swZ_on}};
    for (const auto& [name, picture] : switches)
        if (!picture->isHidden()) on << name;
    EXPECT_EQ(on.join(' '), row.switches);
    // The plain PR picture must be hidden exactly when the "on" picture is shown, so the two never
    // overlap or vanish together.
    EXPECT_TRUE(page.Image_swPR->isHidden() == !page.Image_swPR_on->isHidden());

    QStringList display;
    for (QLineEdit* position : page.display_positions()) {
        display << position->text();
        EXPECT_EQ(position->palette().color(QPalette::Text), row.red ? kDisplayRed : kDisplayGreen);
    }
    EXPECT_EQ(display.join('|'), row.display);
    EXPECT_EQ(page.ST_v_ind->text(), row.unit);
    EXPECT_EQ(page.LEstep->text(), row.step ? QString(row.step) : kStepUnknownText);
    EXPECT_EQ(page.LEizm_imp->text(), row.pulses);
}

INSTANTIATE_TEST_SUITE_P(Rows, FullQueryPage, ::testing::ValuesIn(kPageRows),
                         [](const auto& row) { return row_name(row.param.name); });

// The tool after its activation on device 5.
class ReadingsPage : public ::testing::Test {
protected:
    // The count is taken after the activation has finished, otherwise its requests would appear as
    // the test's own. A failed assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(tool.show_and_wait(1));
        heard_before = tool.line.heard().size();
    }
    // The requests heard since the activation.
    std::vector<std::string> new_requests() {
        // Nothing is consumed: a second call returns the earlier requests again. A test that wants
        // a later starting point has to move heard_before itself.
        const auto& all = tool.line.heard();
        return {all.begin() + static_cast<std::ptrdiff_t>(heard_before), all.end()};
    }
    TFglav& glav() { return tool.glav(); }
    MainWindowDriver main_window() { return MainWindowDriver(glav()); }
    TReadingsPage& page() { return *tool.glav().TabSheet1; }

    ToolOnFakeLine tool{{kDevice}, {}, kIni};
    std::size_t heard_before = 0;
};

// With tew=20.0 and res=6 the quotient is 3 in whole steps. The full query adds 1 and shows "4-5",
// the click does not and shows "3-4"; the test holds both texts as they are.
TEST_F(ReadingsPage, MeasuredValuesAndTheStepTextsOfTheClickAndTheFullQuery) {
    EXPECT_EQ(page().LEizmproc->text(), "  47.500");
    EXPECT_EQ(page().LEizmznach->text(), "  28.500");
    EXPECT_EQ(page().LEstep->text(), "4-5") << "full query: tew / R + 1";
    // The click reads a single register, so tew and res in its result are those the full query
    // left behind.
    QTest::mouseClick(page().LEstep, Qt::LeftButton);
    EXPECT_EQ(new_requests(), std::vector<std::string>{hex_text(read_request(5, 4, 0x0010, 1))});
    EXPECT_EQ(page().LEstep->text(), "3-4") << "click: tew / R";
}

TEST_F(ReadingsPage, DoubleClickOnTheOhmsBoxRunsItsThreeReadsAlone) {
    QTest::mouseDClick(page().LEizmznach, Qt::LeftButton);
    // Waiting past the double-click interval gives a delayed single-click action time to send its
    // request, which would then break the exact comparison below.
    QTest::qWait(QApplication::doubleClickInterval() + 50);  // no late single click follows
    EXPECT_EQ(new_requests(), (std::vector<std::string>{hex_text(read_request(5, 4, 0x0013, 2)),
                                                         hex_text(read_request(5, 4, 0x0019, 2)),
                                                         hex_text(read_request(5, 4, 0x001C, 1))}));
    // Values read from two registers are printed with three decimals in a width of eight, while
    // the one-register tew appears as a bare "20".
    EXPECT_EQ(page().LEizmznach->text(), "  28.500");
    EXPECT_EQ(page().LE_te->text(), "  -1.500");
    EXPECT_EQ(page().LE_tew->text(), "20");
    // Row 0 holds the last of the three requests, followed by one blank.
    EXPECT_EQ(glav().LBtuda->item(0)->text().toStdString(), hex_text(read_request(5, 4, 0x001C, 1)) + " ");

    QTest::mouseDClick(page().LEizmproc, Qt::LeftButton);
    EXPECT_EQ(page().LE_proc->text(), "  47.250");
    EXPECT_EQ(page().LE_procw->text(), "47.5");
    // The box receives its text while hidden, so filling it and showing it are separate matters.
    EXPECT_TRUE(page().LE_proc->isHidden());
}

TEST_F(ReadingsPage, HeadingsAndSettingBoxesReadTheirRegisters) {
    page().STkluchK1K2->click();
    page().STdinputs->click();
    QTest::mouseDClick(page().LEres, Qt::LeftButton);
    QTest::mouseDClick(page().LEkol_step, Qt::LeftButton);
    QTest::mouseDClick(page().LEpor_step, Qt::LeftButton);
    QTest::mouseClick(page().LEizm_imp, Qt::LeftButton);
    // The requests must come in the order of the clicks above. The second argument is the Modbus
    // function: 1 for coils, 2 for discrete inputs, 3 for holding registers and 4 for input
    // registers.
    EXPECT_EQ(new_requests(), (std::vector<std::string>{
                                  hex_text(read_request(5, 1, 0x0000, 8)), hex_text(read_request(5, 2, 0x0000, 4)),
                                  hex_text(read_request(5, 3, 0x0A00, 1)), hex_text(read_request(5, 3, 0x0A01, 1)),
                                  hex_text(read_request(5, 3, 0x0A02, 1)), hex_text(read_request(5, 4, 0x0015, 2))}));
    EXPECT_EQ(page().LEres->text(), "6");
    EXPECT_EQ(main_window().info_list().count(), 0);
}

TEST_F(ReadingsPage, TheCalibrationPagesPercentBoxReadsIntoThisPage) {
    // Opening the page causes a read of its own. The test waits for it and then moves the mark, so
    // that only the click's request is compared.
    main_window().show_page(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return new_requests() == std::vector<std::string>{
                                                 hex_text(read_request(5, 3, 0x0A04, 1))}; }))
        << "the calibration page reads its flag";
    heard_before = tool.line.heard().size();
    // Emptied first, so the text checked at the end can only come from the new read and not from
    // the activation.
    page().LEizmproc->clear();
    QTest::mouseClick(glav().TabSheet3->LEcal_proc, Qt::LeftButton);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    EXPECT_EQ(new_requests(), std::vector<std::string>{hex_text(read_request(5, 4, 0x0011, 2))});
    EXPECT_EQ(page().LEizmproc->text(), "  47.500");
}

// The real path: torem-sim on a pty takes the two writes and the next full
// query finds them, each request at the line's own pace.
class ReadingsPageOnAPty : public ::testing::Test {
protected:
    // The ini has to exist before the tool is created, which is why run is a pointer filled here
    // and not a plain member.
    void SetUp() override {
        config.write_ini(kIni);
        run = std::make_unique<ToolRun>(config, ports_at(sim.link_path()));
        ASSERT_TRUE(run->show_and_wait(1));
        heard_before = requests_heard(sim).size();
    }
    // The requests heard since the activation.
    std::vector<std::string> new_requests() {
        // The emulator is a separate process whose record may lag behind the tool; the short wait
        // lets the last requests arrive in it.
        QTest::qWait(20);
        auto all = requests_heard(sim);
        return {all.begin() + static_cast<std::ptrdiff_t>(heard_before), all.end()};
    }
    TReadingsPage& page() { return *run->glav().TabSheet1; }

    SimProcess sim{{"--device", kDevice}};
    ConfigDir config;
    // Declared after sim and config, so it is destroyed before them and the tool never outlives
    // its port or its ini.
    std::unique_ptr<ToolRun> run;
    std::size_t heard_before = 0;
};

TEST_F(ReadingsPageOnAPty, TrackBarAndModeGroupWriteWhatTheyShow) {
    EXPECT_EQ(page().TrackBar_light->value(), 1) << "brightness 1";
    EXPECT_EQ(page().RGv_ind->item_index(), 1) << "mode 2";
    EXPECT_EQ(page().ST_v_ind->text(), " Ом");

    // The bar runs opposite to the brightness: the register gets 2 minus the position, so position
    // 0 writes 2 and position 2 writes 0.
    page().TrackBar_light->setValue(0);  // the top
    page().TrackBar_light->setValue(2);  // the bottom
    // The group counts from 0 and the modes from 1, so item 2 writes mode 3.
    page().RGv_ind->item(2)->click();    // "ступень"
    EXPECT_EQ(new_requests(), (std::vector<std::string>{hex_text(write_request(5, 0x0A03, {2})),
                                                         hex_text(write_request(5, 0x0A03, {0})),
                                                         hex_text(write_request(5, 0x0A05, {3}))}));
    EXPECT_EQ(page().ST_v_ind->text(), " Ом") << "the unit follows at the next display read";
    // This click triggers the display read that brings the new unit.
    QTest::mouseClick(page().GB_CI, Qt::LeftButton);
    EXPECT_EQ(page().ST_v_ind->text(), "ступень");

    // The next full query finds the values written: nothing moves, nothing is written back.
    const std::size_t before = new_requests().size();
    page().Bzapros->click();
    const auto after = new_requests();
    EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(before), after.end()),
              full_query_requests(5));
}

// A brightness or an indication mode that its control cannot show leaves the
// control showing none and goes to the information list once: reading the
// device never writes to it, at the activation nor at a later full query.
struct UnshownRow {
    const char* name;
    const char* device;  // torem-sim items after addr and baud
    // In the order the page reports them, brightness before mode, whatever the order of the items
    // in device.
    std::vector<QString> lines;
};

// The values lie where the conversions leave the controls' ranges: brightness 3 gives position 2 -
// 3 = -1, and mode 7 gives index 6 in a group of three. Mode 0 gives -1, which is also the index
// for no choice, so only the line in the list tells that a value was refused.
const UnshownRow kUnshownRows[] = {
    {"ModeAboveTheGroupBrightnessAboveTheBar", "v_ind=7,light=5",
     {"яркость=5 не из 0..2: не показана", "вид индикации=7 не из 1..3: не выбран"}},
    {"ModeZeroBrightnessOneAboveTheTop", "v_ind=0,light=3",
     {"яркость=3 не из 0..2: не показана", "вид индикации=0 не из 1..3: не выбран"}},
};

class UnshownSettings : public ::testing::TestWithParam<UnshownRow> {};

TEST_P(UnshownSettings, AreShownAsNoneAndNeverWrittenBack) {
    const UnshownRow& row = GetParam();
    ToolOnFakeLine tool({std::string("addr=5,baud=115200,") + row.device}, {}, kIni);
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    TReadingsPage& page = *glav.TabSheet1;
    ASSERT_TRUE(tool.show_and_wait(1));

    // The complete activation: the address read, the full query and two further reads of input
    // registers. Comparing the whole sequence makes a write at any place fail the test.
    std::vector<std::string> activation{hex_text(read_request(5, 3, 0x0800, 1))};
    for (const std::string& request : full_query_requests(5)) activation.push_back(request);
    activation.push_back(hex_text(read_request(5, 4, 0x0200, 3)));
    activation.push_back(hex_text(read_request(5, 4, 0x020A, 5)));
    EXPECT_EQ(tool.line.heard(), activation) << "reads only";
    EXPECT_EQ(page.RGv_ind->item_index(), -1);
    // A slider has some value even when it shows none, so value() could not tell this state.
    EXPECT_FALSE(page.TrackBar_light->shows_position());
    const QStringList lines = main_window.info_lines();
    EXPECT_EQ(std::vector<QString>(lines.begin(), lines.end()), row.lines);

    FakeWire wire(tool.line);
    wire.mark();
    page.Bzapros->click();
    EXPECT_EQ(wire.take(), full_query_requests(5)) << "reads only";
    // The same values were read again, yet the count has not grown.
    EXPECT_EQ(main_window.info_list().count(), static_cast<int>(row.lines.size())) << "told once";
    EXPECT_FALSE(page.TrackBar_light->shows_position());

    // The user's choice is written as before.
    page.RGv_ind->item(0)->click();
    page.TrackBar_light->setValue(1);
    // take() returns only what came since the previous take(), so the two writes stand alone. Item
    // 0 is mode 1, and position 1 is brightness 2 - 1 = 1.
    EXPECT_EQ(wire.take(), (std::vector<std::string>{hex_text(write_request(5, 0x0A05, {1})),
                                                     hex_text(write_request(5, 0x0A03, {1}))}));
    EXPECT_TRUE(page.TrackBar_light->shows_position());
}

INSTANTIATE_TEST_SUITE_P(Rows, UnshownSettings, ::testing::ValuesIn(kUnshownRows),
                         [](const auto& row) { return row_name(row.param.name); });

TEST(ReadingsWithoutDevice, FullQueryAddsSixLinesWritesNothingAndLeavesThePage) {
    // Without an ini the tool asks address 5, while the only device is at 247, so each read goes
    // unanswered.
    ToolOnFakeLine tool({kNobody});
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(tool.show_and_wait(1));
    TReadingsPage& page = *glav.TabSheet1;
    FakeWire wire(tool.line);
    wire.mark();

    page.Bzapros->click();
    EXPECT_EQ(wire.take(), full_query_requests(5)) << "six reads and no write";
    // One line for each unanswered read of the query; the failures go to the list and open no
    // message box.
    ASSERT_EQ(main_window.info_list().count(), 6);
    EXPECT_TRUE(main_window.info_list().isVisible());
    EXPECT_TRUE(tool.boxes.shown.empty());
    EXPECT_TRUE(page.E_CI1->text().isEmpty());
    // The page keeps its starting look: the label has no state word, and neither group nor bar has
    // taken a value.
    EXPECT_EQ(page.LkluchK1->text(), "K1");
    EXPECT_FALSE(page.Image_svd_P_off->isHidden());
    EXPECT_EQ(page.RGv_ind->item_index(), -1);
    EXPECT_EQ(page.TrackBar_light->value(), 0);
}

}  // namespace
