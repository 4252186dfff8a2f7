// The calibration page on torem-sim's devices: the eight steps on the wire,
// what each half writes, and what the user sees. The page runs on the
// devices in process, on the fake port and virtual time; the measurement,
// its storing and the read back run once more against torem-sim on a pty.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "main_window/TFglav.h"
#include "pages/calibration_page.h"
#include "formats/number_texts.h"
#include "protocol/result_codes.h"
#include "sim_wire.h"
#include "tool_on_fake_line.h"
#include "ui_fixture.h"

namespace {

// Device 5 is the one calibrated; device 6 measures another count, so that a
// read of it replaces the tool's last decoded pulse count.
const char* const kDevice5 = "addr=5,baud=9600,cal0=0x12345,izm_imp=100000,izmproc=12.5,izmznach=125.25,display=12345678";
// The flag value 2 serves the test of a flag that the list cannot show.
const char* const kDevice6 = "addr=6,baud=9600,izm_imp=200000,cal_enable=2";
// Refuses every request with exception 4.
const char* const kDevice7 = "addr=7,baud=9600,exception=4";
// A device at another address and speed: nobody answers the tool.
const char* const kNobody = "addr=247,baud=19200";

// Two registers for one 32-bit count, high word first.
const std::string kMeasure0 = frame(read_request(5, 4, 0x0015, 2));
// Registers 0x0010 to 0x001C, which include the count at 0x0015 and 0x0016. Step three reads the
// count by itself first and then this block.
const std::string kBlock5 = frame(read_request(5, 4, 0x0010, 13));
const std::string kDisplay5 = frame(read_request(5, 4, 0x0214, 5));
const std::string kFlag5 = frame(read_request(5, 3, 0x0A04, 1));

using Frames = std::vector<std::string>;

// A disabled button ignores a click, so without the check a step that is not offered would pass
// unnoticed. The ASSERT ends only this helper, not the test.
void click(QPushButton* button) {
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// The program's waits of a second or more, in order.
std::vector<unsigned> long_waits(const VirtualSleep& sleep) {
    // The limit of 1000 ms leaves out the short pauses around frames, whose number depends on how
    // many requests were sent.
    std::vector<unsigned> waits;
    for (unsigned ms : sleep.sleeps)
        if (ms >= 1000) waits.push_back(ms);
    return waits;
}

// The tool on devices 5, 6 and 7, its calibration page shown.
class CalibrationPage : public ::testing::Test {
protected:
    // The mark comes after the activation and before the page is shown, so the first take() of a
    // test begins with the page's own flag read.
    void SetUp() override {
        ASSERT_TRUE(tool.show_and_wait(1));
        main_window.clear_info();
        wire.mark();
        main_window.trigger("ToolButton11");
    }
    // Changes only the address that later requests use. Nothing is sent and the page keeps its
    // state, so a test can measure on one device and store on another.
    void at(uint8_t address) { main_window.set_address(address); }

    // Members are built in the order declared, and the references and the wire below are taken
    // from the tool, so it has to stay first.
    ToolOnFakeLine tool{{kDevice5, kDevice6, kDevice7}};
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window{glav};
    TCalibrationPage& page = *glav.TabSheet3;
    FakeWire wire{tool.line};
};

TEST_F(CalibrationPage, ShowingThePageReadsTheFlagAndPutsBothHalvesBackToTheirStart) {
    EXPECT_EQ(wire.take(), Frames{kFlag5});
    EXPECT_EQ(page.CBenable_calibr->currentText(), "разрешена");
    EXPECT_EQ(main_window.status()[5], " Здесь можем откалибровать прибор заново ");
    EXPECT_EQ(page.ST_otvet->text(), "...");

    // Takes both halves out of their start state: the first through measuring and storing, the
    // second through its first step. Otherwise the checks after the return would prove nothing.
    click(page.B_cal0_old);
    click(page.B_cal0_new);
    click(page.SB_save_cal0);
    click(page.B_cal100_old);
    EXPECT_EQ(page.ST_otvet->text(), "0%  OK!");
    main_window.trigger("ToolButton10");
    // Marked after leaving the page, so that only the requests of the return are counted.
    wire.mark();
    main_window.trigger("ToolButton11");
    EXPECT_EQ(wire.take(), Frames{kFlag5});

    // At its start a half offers its first step only; the other three wait for the steps before
    // them.
    for (const CalibrationHalf& h : page.halves) {
        EXPECT_TRUE(h.read_old->isEnabled());
        EXPECT_FALSE(h.set_reference->isEnabled());
        EXPECT_FALSE(h.measure->isEnabled());
        EXPECT_FALSE(h.save->isEnabled());
        for (QLineEdit* box : {h.old_code, h.old_high, h.old_low, h.new_count, h.new_high, h.new_low})
            EXPECT_TRUE(box->text().isEmpty()) << box->objectName().toStdString();
    }
    for (QLineEdit* box : {page.LEcal_proc, page.LEcal_te, page.Ecal_CI4, page.Ecal_CI1})
        EXPECT_TRUE(box->text().isEmpty()) << box->objectName().toStdString();
    EXPECT_EQ(page.ST_otvet->text(), "0%  OK!") << "the answer text is kept";
    EXPECT_TRUE(tool.boxes.shown.empty());
}

TEST_F(CalibrationPage, StepOneShowsTheStoredCodeAndOffersStepThreeOnlyAfterTheWait) {
    wire.take();
    // Both start as the opposite of what is expected, so the test also fails if the long wait
    // never comes and the hook records nothing.
    bool measure_enabled_during_wait = true;
    bool label_enabled_during_wait = false;
    tool.sleep.on_sleep = [&](unsigned ms) {
        if (ms < 1000) return;
        measure_enabled_during_wait = page.B_cal0_new->isEnabled();
        label_enabled_during_wait = page.L_cal0_1->isEnabled();
    };
    click(page.B_cal0_old);
    EXPECT_EQ(wire.take(), Frames{frame(read_request(5, 3, 0x0900, 2))});
    // The stored code 0x12345 is 74565 in decimal. Its two words are shown in hex beside it: 0001
    // high and 2345 low.
    EXPECT_EQ(page.Ecal0L->text(), "74565");
    EXPECT_EQ(page.Ecal0_2b_h->text(), "0001");
    EXPECT_EQ(page.Ecal0_2b_l->text(), "2345");
    EXPECT_EQ(long_waits(tool.sleep), std::vector<unsigned>{2000});
    EXPECT_FALSE(measure_enabled_during_wait);
    EXPECT_TRUE(label_enabled_during_wait);
    EXPECT_TRUE(page.B_cal0_new->isEnabled());
    EXPECT_FALSE(page.SB_save_cal0->isEnabled());
    EXPECT_FALSE(page.B_cal100_new->isEnabled()) << "the other half stays at its start";
    EXPECT_FALSE(page.L_cal100_1->isEnabled());
}

TEST_F(CalibrationPage, APollBetweenStepsThreeAndFourDoesNotChangeWhatStepFourWrites) {
    click(page.B_cal0_old);
    click(page.B_cal0_new);
    at(6);
    glav.query_all();  // what a polling tick runs, here against another device
    // Shows that the poll really changed the shared value; without that the write below would pass
    // for the wrong reason.
    ASSERT_EQ(glav.device().izm_imp, 200000u) << "the poll replaced the last decoded count";
    at(5);
    wire.mark();
    click(page.SB_save_cal0);
    // 100000 is 0x000186A0, sent as 0001 and 86A0. A step four that took the count from the last
    // decoded data would send 0003 and 0D40, which is 200000. The flag is read before the write
    // and the display after it.
    EXPECT_EQ(wire.take(), (Frames{kFlag5, frame(write_request(5, 0x0900, {0x0001, 0x86A0})), kDisplay5}));
}

TEST_F(CalibrationPage, EachHalfWritesTheCountOfItsOwnMeasurement) {
    // Steps 5 to 8 need nothing from steps 1 to 4.
    click(page.B_cal100_old);
    // The first step of one half must not offer the measurement of the other.
    EXPECT_FALSE(page.B_cal0_new->isEnabled());
    at(6);
    click(page.B_cal100_new);  // 200000 = 0x00030D40
    EXPECT_EQ(page.Ecal100_new->text(), "200000 импульсов");
    at(5);
    click(page.B_cal0_old);
    click(page.B_cal0_new);  // 100000, measured after the other half's
    wire.mark();
    // Stored in the order measured, so the count written here is not the latest one. The halves
    // have registers of their own: 0x0900 and 0x0901 for 0%, 0x0902 and 0x0903 for 100%.
    click(page.SB_save_cal100);
    EXPECT_EQ(wire.take(), (Frames{kFlag5, frame(write_request(5, 0x0902, {0x0003, 0x0D40})), kDisplay5}));
    EXPECT_EQ(page.ST_otvet->text(), "100% OK!");
    click(page.SB_save_cal0);
    // take() goes on from where the last one ended, so no new mark is needed between the two
    // stores.
    EXPECT_EQ(wire.take(), (Frames{kFlag5, frame(write_request(5, 0x0900, {0x0001, 0x86A0})), kDisplay5}));
    EXPECT_EQ(page.ST_otvet->text(), "0%  OK!");
}

TEST(CalibrationPageBlockFails, StepThreeKeepsTheFirstReadsCountWhenTheBlockReadFails) {
    // Device 6 answers only the first request it hears: the pulse count.
    ToolOnFakeLine tool({"addr=5,baud=9600", "addr=6,baud=9600,izm_imp=200000,only=1"});
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(tool.show_and_wait(1));
    main_window.trigger("ToolButton11");
    TCalibrationPage& page = *glav.TabSheet3;
    // Step three is offered only after step one, which runs on device 5 so that device 6 still has
    // its one answer left.
    QTest::mouseClick(page.B_cal0_old, Qt::LeftButton);
    main_window.clear_info();

    main_window.set_address(6);
    QTest::mouseClick(page.B_cal0_new, Qt::LeftButton);
    EXPECT_EQ(page.Ecal0_new->text(), "200000 импульсов");
    // The failures are told in two ways: a failed block read adds a line to the list, a failed
    // display read opens a box.
    ASSERT_EQ(main_window.info_list().count(), 1) << "the block read";
    EXPECT_EQ(main_window.info_lines().value(0).toStdString(), result_text(rc::no_answer));
    EXPECT_EQ(tool.boxes.shown, std::vector<std::string>{result_text(rc::no_answer)}) << "the display read";
    // The count arrived with the first read, and that is enough to offer the store.
    EXPECT_TRUE(page.SB_save_cal0->isEnabled());

    // Back to device 5, since device 6 answers nothing more. The count kept from device 6 is what
    // must go out.
    main_window.set_address(5);
    FakeWire wire(tool.line);
    wire.mark();
    QTest::mouseClick(page.SB_save_cal0, Qt::LeftButton);
    EXPECT_EQ(wire.take(), (Frames{kFlag5, frame(write_request(5, 0x0900, {0x0003, 0x0D40})), kDisplay5}));
}

TEST_F(CalibrationPage, ARefusedWriteShowsItsMessageAndLeavesTheAnswerText) {
    click(page.B_cal0_old);
    click(page.B_cal0_new);
    // 0x90 is the write function 0x10 with the exception bit 0x80 set, and 4 is the exception
    // code. The message quotes the whole reply with its checksum.
    const std::string refusal = result_text(rc::device_error) + " принято: " + frame(rtu_frame({7, 0x90, 4})) + " ";
    // The refusal is tried over both texts: the untouched "..." and the text left by a store that
    // worked. The second round makes that store on device 5 first.
    for (const char* answer : {"...", "0%  OK!"}) {
        SCOPED_TRACE(answer);
        if (std::string(answer) != "...") {
            at(5);
            click(page.SB_save_cal0);
        }
        EXPECT_EQ(page.ST_otvet->text(), answer);
        tool.boxes.shown.clear();
        at(7);  // refuses every request with exception 4
        click(page.SB_save_cal0);
        // Device 7 refuses the flag read at the start of the step as well, but that opens no box.
        ASSERT_EQ(tool.boxes.shown.size(), 2u) << "the write, then the display";
        EXPECT_EQ(tool.boxes.shown[0], refusal);
        EXPECT_EQ(page.ST_otvet->text(), answer);
    }
}

TEST_F(CalibrationPage, TheFlagIsWrittenAsChosenAndNothingGoesOutWithoutAChoice) {
    wire.take();
    // Home picks the first entry, "запрещена", which goes out as 0.
    QTest::keyClick(page.CBenable_calibr, Qt::Key_Home);
    EXPECT_EQ(page.CBenable_calibr->currentText(), "запрещена");
    click(page.SBizm_enable);
    EXPECT_EQ(wire.take(), Frames{frame(write_request(5, 0x0A04, {0}))});
    EXPECT_TRUE(page.B_cal0_old->isEnabled()) << "the flag enables or disables no step";

    at(6);  // its flag reads 2, which the list has no entry for
    click(page.STcal_enable);
    EXPECT_EQ(wire.take(), Frames{frame(read_request(6, 3, 0x0A04, 1))});
    // No entry is selected, so the choice made for device 5 is not carried over to this device and
    // the next click has nothing to send.
    EXPECT_EQ(page.CBenable_calibr->currentIndex(), -1);
    click(page.SBizm_enable);
    EXPECT_EQ(tool.boxes.shown,
              std::vector<std::string>{"не выбрано, разрешена или запрещена калибровка от ПК; ничего не отправлено"});
    EXPECT_TRUE(wire.take().empty());
    EXPECT_EQ(main_window.info_list().count(), 0);
}

// The real path: torem-sim on a pty measures, stores the count and gives it
// back, each request at the line's own pace.
class CalibrationPageOnAPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(run.show_and_wait(1));
        main_window.clear_info();
        wire.mark();
        main_window.trigger("ToolButton11");
    }

    // The sim is built first because the tool opens its link path, and destroyed last, so the line
    // outlives the tool.
    SimProcess sim{{"--device", kDevice5}};
    ConfigDir config;
    ToolRun run{config, ports_at(sim.link_path())};
    TFglav& glav = run.glav();
    const MainWindowDriver main_window{glav};
    TCalibrationPage& page = *glav.TabSheet3;
    SimWire wire{sim};
};

TEST_F(CalibrationPageOnAPty, StepsThreeAndFourMeasureAndStoreThePulseCountHighWordFirst) {
    click(page.B_cal0_old);
    // Takes the page's flag read and the read of step one, so that the next take starts at step
    // three.
    wire.take(2);
    click(page.B_cal0_new);
    EXPECT_EQ(wire.take(3), (Frames{kMeasure0, kBlock5, kDisplay5}));
    EXPECT_EQ(page.Ecal0_new->text(), "100000 импульсов");
    EXPECT_EQ(page.Ecal0new_2b_h->text(), "0001");
    EXPECT_EQ(page.Ecal0new_2b_l->text(), "86A0");
    // 12.5 and 125.25 are exact in binary, so the expected texts do not depend on rounding.
    EXPECT_EQ(page.LEcal_proc->text(), measured_text(12.5f));
    EXPECT_EQ(page.LEcal_te->text(), measured_text(125.25f));
    // The eight digits 12345678 are shown in pairs, with the highest pair in Ecal_CI4.
    EXPECT_EQ((QStringList{page.Ecal_CI4->text(), page.Ecal_CI3->text(), page.Ecal_CI2->text(), page.Ecal_CI1->text()}),
              (QStringList{"12", "34", "56", "78"}));
    EXPECT_TRUE(page.SB_save_cal0->isEnabled());
    EXPECT_FALSE(page.SB_save_cal100->isEnabled());

    const Frames step4 = {kFlag5, frame(write_request(5, 0x0900, {0x0001, 0x86A0})), kDisplay5};
    click(page.SB_save_cal0);
    EXPECT_EQ(wire.take(3), step4);
    EXPECT_EQ(page.ST_otvet->text(), "0%  OK!");
    // Put back by hand, so that the text checked after the second press can come only from that
    // press.
    page.ST_otvet->setText(QStringLiteral("..."));
    click(page.SB_save_cal0);
    EXPECT_EQ(wire.take(3), step4) << "pressed again, the same count goes out again";
    EXPECT_EQ(page.ST_otvet->text(), "0%  OK!");

    click(page.B_cal0_old);
    wire.take(1);
    // The read of step one now gives 0x000186A0 in place of the 74565 the device started with.
    EXPECT_EQ(page.Ecal0L->text(), "100000") << "the device stored it";
    EXPECT_EQ(main_window.info_list().count(), 0);
    EXPECT_TRUE(run.boxes.shown.empty());
}

TEST(CalibrationPageNoDevice, ShowingThePageAddsOneLineAndLeavesTheFlag) {
    ToolOnFakeLine tool({kNobody});
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(tool.show_and_wait(1));
    main_window.clear_info();
    FakeWire wire(tool.line);
    wire.mark();
    main_window.trigger("ToolButton11");
    // The read goes out once; silence does not make the page ask again.
    EXPECT_EQ(wire.take(), Frames{kFlag5});
    ASSERT_EQ(main_window.info_list().count(), 1);
    EXPECT_EQ(main_window.info_lines().value(0).toStdString(), result_text(rc::no_answer));
    // With no reply the list keeps the entry it had, unlike a reply with an unknown value, which
    // clears the choice.
    EXPECT_EQ(glav.TabSheet3->CBenable_calibr->currentText(), "запрещена");

    // A step 3 without an answer: one line for its read, a box for the display.
    glav.TabSheet3->B_cal0_new->setEnabled(true);
    QTest::mouseClick(glav.TabSheet3->B_cal0_new, Qt::LeftButton);
    // The first line is from showing the page, the second from this step.
    EXPECT_EQ(main_window.info_list().count(), 2);
    EXPECT_EQ(tool.boxes.shown, std::vector<std::string>{result_text(rc::no_answer)});
    // Without a measured count there is nothing to store, so step four is not offered.
    EXPECT_FALSE(glav.TabSheet3->SB_save_cal0->isEnabled());
}

}  // namespace
