// The parameters page on torem-sim's device: what each read and write puts
// on the wire and what the page shows afterwards. The page runs on the
// device in process, on the fake port and virtual time; the address write
// and the requests that follow it run once more against torem-sim on a pty.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "main_window/TFglav.h"
#include "pages/parameters_page.h"
#include "pages/readings_page.h"
#include "widgets/up_down.h"
#include "protocol/result_codes.h"
#include "fakes/row_name.h"
#include "sim_wire.h"
#include "tool_on_fake_line.h"
#include "ui_fixture.h"

namespace {

// The R, N and U values 6, 10 and 9 all differ from the page's initial choices of 5, 2 and 2, so a
// current-value box filled from the wrong source shows up in the checks.
const char* const kDevice5 = "addr=5,baud=9600,res=6,kol_step=10,por_step=9";
// A device at another address and speed: nobody answers the tool.
const char* const kNobody = "addr=247,baud=19200";

// The three pause boxes as one row, in the order bytes, before, after. At 9600 the row reads 2, 4,
// 5; for a speed code without a row all three are empty.
QStringList pauses(const TParametersPage& page) {
    return {page.Enastr_tout_bytes->text(), page.Enastr_tout_before->text(), page.Enastr_tout_after->text()};
}

// The tool after its activation on a line with device 5, its parameters page shown.
class ParametersPage : public ::testing::Test {
protected:
    explicit ParametersPage(const char* device = kDevice5) : tool({device}) {}
    // The information list is cleared and the wire marked only after the activation, so that a
    // test sees just what it causes itself. The mark comes before the page is opened, so a request
    // sent by the opening would be caught too.
    void SetUp() override {
        ASSERT_TRUE(tool.show_and_wait(1));
        main_window.clear_info();
        wire.mark();
        main_window.trigger("ToolButton9");
    }

    // The order of these members matters: the window, the page and the wire are all reached
    // through the tool, so it must be built before them and destroyed after them. The page
    // reference is bound here, before SetUp shows the window.
    ToolOnFakeLine tool;
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window{glav};
    TParametersPage& page = *glav.TabSheet2;
    FakeWire wire{tool.line};
};

TEST_F(ParametersPage, FirstVisitShowsTheInitialChoicesAndTheDevicesValuesWithoutAnExchange) {
    EXPECT_EQ(glav.PageControl1->currentWidget(), &page);
    EXPECT_EQ(page.CBust_res->currentText(), "5");
    EXPECT_EQ(page.Eust_kol_step->text(), "2");
    EXPECT_EQ(page.Eust_por_step->text(), "2");
    EXPECT_EQ(page.CBint_scor->currentText(), "9600");
    EXPECT_EQ(page.CBint_parity->currentText(), "нет");
    EXPECT_EQ(page.CBint_stopbit->currentText(), "1");
    EXPECT_EQ(page.Eint_sysnum->text(), "1");
    // The current values come from what the activation read.
    EXPECT_EQ(page.Ecur_res->text(), "6");
    EXPECT_EQ(page.Ecur_kolstep->text(), "10");
    EXPECT_EQ(page.Ecur_porstep->text(), "9");
    // The speed box shows the speed itself, while the parity box below shows the bare code 0,
    // although the choice list words the same setting as "нет".
    EXPECT_EQ(page.Eint_cur_scor->text(), "9600");
    EXPECT_EQ(page.Eint_cur_parity->text(), "0");
    EXPECT_EQ(page.Eint_cur_stopbit->text(), "1");
    EXPECT_EQ(page.Eint_cur_sysnum->text(), "5");
    EXPECT_EQ(pauses(page), (QStringList{"2", "4", "5"}));
    EXPECT_EQ(main_window.status()[5], " Здесь можем менять параметры интерфейса и уставки");
    EXPECT_TRUE(main_window.info_list().isVisible());

    // Of the write buttons only those for R and the address start enabled. The other five, in the
    // next loop, start disabled, so a test that clicks one of them straight after SetUp would send
    // nothing.
    for (QPushButton* b : {page.B_read_res, page.B_read_kolstep, page.B_read_porstep, page.Bread_scor,
                           page.Bread_parity, page.Bread_stopbit, page.Bread_sysnum, page.SB_izmres,
                           page.SBint_write_sysnum})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    for (QPushButton* b : {page.SB_izmkolstep, page.SB_izmporstep, page.SBint_write_scor, page.SBint_write_parity,
                           page.SBint_write_stopbit})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(wire.take().empty());
    EXPECT_TRUE(tool.boxes.shown.empty());
}

// Two speeds are kept apart here: the one picked in the list, held in int_scor as a code, and the
// one the tool works at. Picking refills the pauses for the picked speed; showing the page again
// refills them for the tool's speed and leaves the pick alone.
TEST_F(ParametersPage, PauseBoxesFollowThePickedSpeedAndTheToolsSpeedWhenShownAgain) {
    // Home and End pick the ends of the list as a user's keys would: 4800 is code 1 and 115200 is
    // code 6.
    QTest::keyClick(page.CBint_scor, Qt::Key_Home);
    EXPECT_EQ(page.CBint_scor->currentText(), "4800");
    EXPECT_EQ(page.int_scor, 1);
    EXPECT_EQ(pauses(page), (QStringList{"4", "8", "10"}));
    QTest::keyClick(page.CBint_scor, Qt::Key_End);
    EXPECT_EQ(page.int_scor, 6);
    EXPECT_EQ(pauses(page), (QStringList{"1", "1", "1"}));

    main_window.trigger("ToolButton10");
    main_window.trigger("ToolButton9");
    EXPECT_EQ(page.CBint_scor->currentText(), "115200") << "the picked speed is kept";
    EXPECT_EQ(pauses(page), (QStringList{"2", "4", "5"})) << "the row of the tool's own speed";

    // A speed code the table has no row for, as the device reported it,
    // shows as its number, with no pauses.
    for (const uint8_t code : {uint8_t{0}, uint8_t{7}, uint8_t{255}}) {
        // The codes 0 and 7 lie just outside the list's 1 to 6, and 255 is the largest the field
        // holds. The code is set behind the page's back, so the page must be left and shown again
        // before its boxes follow.
        glav.device().reported_scor = code;
        main_window.trigger("ToolButton10");
        main_window.trigger("ToolButton9");
        EXPECT_EQ(page.Eint_cur_scor->text(), QString::number(code));
        // The code is widened to int because a uint8_t would be streamed into the failure message
        // as a character.
        EXPECT_EQ(pauses(page), (QStringList{"", "", ""})) << int{code};
    }
}

// Refilling the list from a reply must not count as a pick. The list goes from 4800 to the
// device's 9600, yet int_scor stays 1 and the pauses stay 4, 8, 10, the row for 4800.
TEST_F(ParametersPage, SpeedReadMovesTheListButNotTheChoiceOrThePauses) {
    QTest::keyClick(page.CBint_scor, Qt::Key_Home);  // 4800
    QTest::mouseClick(page.Bread_scor, Qt::LeftButton);
    EXPECT_EQ(wire.take(), std::vector<std::string>{frame(read_request(5, 3, 0x0801, 1))});
    EXPECT_EQ(page.CBint_scor->currentText(), "9600");
    EXPECT_EQ(page.int_scor, 1);
    EXPECT_EQ(pauses(page), (QStringList{"4", "8", "10"}));
    EXPECT_EQ(main_window.link().scor(), 2);
    EXPECT_EQ(main_window.info_list().count(), 0);
}

// Each read button: one holding register, its box refilled from the reply.
struct ReadRow {
    // The pointers to members let one table drive the read buttons both with a device that answers
    // and with none. Speed has no row because its reply moves a list instead of filling a box; it
    // is tested on its own.
    const char* what;
    QPushButton* TParametersPage::*button;
    QLineEdit* TParametersPage::*box;
    uint16_t reg;
    const char* shown;
};
// The shown values are those of kDevice5 and change with it: res=6 gives "6" from register 0x0A00,
// kol_step=10 gives "10" from 0x0A01.
const ReadRow kReads[] = {
    {"R", &TParametersPage::B_read_res, &TParametersPage::Ecur_res, 0x0A00, "6"},
    {"N", &TParametersPage::B_read_kolstep, &TParametersPage::Ecur_kolstep, 0x0A01, "10"},
    {"U", &TParametersPage::B_read_porstep, &TParametersPage::Ecur_porstep, 0x0A02, "9"},
    {"parity", &TParametersPage::Bread_parity, &TParametersPage::Eint_cur_parity, 0x0802, "0"},
    {"stop bits", &TParametersPage::Bread_stopbit, &TParametersPage::Eint_cur_stopbit, 0x0803, "1"},
    {"address", &TParametersPage::Bread_sysnum, &TParametersPage::Eint_cur_sysnum, 0x0800, "5"},
};

TEST_F(ParametersPage, EachReadAsksItsRegisterAndFillsItsBox) {
    // The activation has already filled these boxes, so each is first overwritten with a dash;
    // otherwise the right value could be left over from before the click.
    for (const ReadRow& row : kReads) {
        SCOPED_TRACE(row.what);
        (page.*row.box)->setText(QStringLiteral("-"));
        QTest::mouseClick(page.*row.button, Qt::LeftButton);
        EXPECT_EQ(wire.take(), std::vector<std::string>{frame(read_request(5, 3, row.reg, 1))});
        EXPECT_EQ((page.*row.box)->text(), row.shown);
    }
    EXPECT_EQ(main_window.info_list().count(), 0);
}

// The same reads as above with nobody at address 5. Each click must send its request exactly once,
// with no repeat after the silence, leave the old text in the box and add one line to the list.
TEST(ParametersPageNoDevice, AFailedReadAddsOneLineAndLeavesItsBox) {
    ToolOnFakeLine tool({kNobody});
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(tool.show_and_wait(1));
    main_window.trigger("ToolButton9");
    TParametersPage& page = *glav.TabSheet2;
    FakeWire wire(tool.line);
    wire.mark();
    main_window.clear_info();

    int lines = 0;
    for (const ReadRow& row : kReads) {
        SCOPED_TRACE(row.what);
        (page.*row.box)->setText(QStringLiteral("было"));
        QTest::mouseClick(page.*row.button, Qt::LeftButton);
        EXPECT_EQ(wire.take(), std::vector<std::string>{frame(read_request(5, 3, row.reg, 1))});
        EXPECT_EQ((page.*row.box)->text(), "было");
        ASSERT_EQ(main_window.info_list().count(), ++lines);
        EXPECT_EQ(main_window.info_lines().value(lines - 1).toStdString(), result_text(rc::no_answer));
    }
    // The speed read has no box to keep, so it is the list's current entry that must survive the
    // failure. Its line comes on top of the six from the table.
    const QString before = page.CBint_scor->currentText();
    QTest::mouseClick(page.Bread_scor, Qt::LeftButton);
    EXPECT_EQ(page.CBint_scor->currentText(), before);
    EXPECT_EQ(main_window.info_list().count(), lines + 1);
}

// After an accepted write the window takes the new value from the choice itself. It has to reach
// the page's box, the readings page's box and the window's copy of the device's values, since no
// read follows to correct any of them.
TEST_F(ParametersPage, WritingRShowsItInBothBoxesWithoutAReadBack) {
    QTest::keyClick(page.CBust_res, Qt::Key_End);
    EXPECT_EQ(page.ust_res, 20);
    QTest::mouseClick(page.SB_izmres, Qt::LeftButton);
    EXPECT_EQ(wire.take(), std::vector<std::string>{frame(write_request(5, 0x0A00, {20}))});
    EXPECT_EQ(page.Ecur_res->text(), "20");
    EXPECT_EQ(glav.TabSheet1->LEres->text(), "20");
    EXPECT_EQ(glav.device().res, 20);
    // This looks into the device's own registers, because the boxes above would read 20 even if
    // the device had stored something else.
    EXPECT_EQ(tool.line.device(0).state().holding.at(0x0A00), 20) << "the device stored it";
    EXPECT_TRUE(wire.take().empty()) << "no read after the write";

    main_window.trigger("ToolButton10");
    main_window.trigger("ToolButton9");
    EXPECT_EQ(page.CBust_res->currentText(), "20") << "the choice is kept";
    EXPECT_EQ(main_window.info_list().count(), 0);
}

// The real path: torem-sim on a pty takes the new address, and every later
// request goes to it at the line's own pace.
class ParametersPageOnAPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(run.show_and_wait(1));
        main_window.clear_info();
        wire.mark();
        main_window.trigger("ToolButton9");
    }

    // The simulator comes first because its link path is needed to build the tool's ports; being
    // destroyed last, it also outlives the tool that talks to it.
    SimProcess sim{{"--device", kDevice5}};
    ConfigDir config;
    ToolRun run{config, ports_at(sim.link_path())};
    TFglav& glav = run.glav();
    const MainWindowDriver main_window{glav};
    TParametersPage& page = *glav.TabSheet2;
    SimWire wire{sim};
};

// The write itself still goes to the old address 5. Only after it succeeds do the link settings,
// the left column and the current-address box move to 7, and the next read is addressed there.
TEST_F(ParametersPageOnAPty, AddressWriteMovesEveryLaterRequestToTheNewAddress) {
    page.Eint_sysnum->setText(QStringLiteral("7"));
    QTest::mouseClick(page.SBint_write_sysnum, Qt::LeftButton);
    EXPECT_EQ(wire.take(1), std::vector<std::string>{frame(write_request(5, 0x0800, {7}))});
    EXPECT_EQ(main_window.link().sysnum, 7);
    EXPECT_EQ(main_window.left_column().address, "7");
    EXPECT_EQ(page.Eint_cur_sysnum->text(), "7");
    EXPECT_EQ(page.int_sysnum, 7);

    // The box is emptied first, so the 6 found in it later can only have come from the device's
    // reply at address 7.
    page.Ecur_res->clear();
    QTest::mouseClick(page.B_read_res, Qt::LeftButton);
    EXPECT_EQ(wire.take(1), std::vector<std::string>{frame(read_request(7, 3, 0x0A00, 1))});
    EXPECT_EQ(page.Ecur_res->text(), "6") << "the device answers at its new address";
    EXPECT_EQ(main_window.info_list().count(), 0);
    EXPECT_TRUE(run.boxes.shown.empty());
}

// Addresses the line cannot carry are refused before anything goes out.
struct RefusedAddress {
    const char* typed;
    const char* message;
};
// The rows take the values next to both ends of 1 to 247, and 300, which cut to 8 bits would pass
// as the valid address 44. The last number fits no built-in integer type, and the message must
// still quote it in full.
const RefusedAddress kRefused[] = {
    {"", "не могу преобразовать значение"},
    {"0", "адрес прибора должен быть от 1 до 247, а задан 0; ничего не отправлено"},
    {"248", "адрес прибора должен быть от 1 до 247, а задан 248; ничего не отправлено"},
    {"300", "адрес прибора должен быть от 1 до 247, а задан 300; ничего не отправлено"},
    {"99999999999999999999999", "адрес прибора должен быть от 1 до 247, а задан 99999999999999999999999; "
                                "ничего не отправлено"},
};

TEST_F(ParametersPage, AnAddressOutsideTheRangeIsRefusedAndNothingIsSent) {
    for (const RefusedAddress& row : kRefused) {
        SCOPED_TRACE(row.typed);
        page.Eint_sysnum->setText(QString::fromUtf8(row.typed));
        QTest::mouseClick(page.SBint_write_sysnum, Qt::LeftButton);
        // This has to be a fatal check, since back() on an empty container is undefined behaviour.
        ASSERT_FALSE(tool.boxes.shown.empty());
        EXPECT_EQ(tool.boxes.shown.back(), row.message);
        EXPECT_EQ(page.int_sysnum, 1) << "never wrapped into 8 bits";
        EXPECT_EQ(main_window.link().sysnum, 5);
        EXPECT_TRUE(wire.take().empty());
    }
    // A refusal is told in a message box alone; the information list gets no line, as no exchange
    // took place.
    EXPECT_EQ(main_window.info_list().count(), 0);
}

// The device listens at 5 but signs its replies with 7, the very address being written. Such a
// reply must not be taken as proof that the write succeeded, so the tool stays at 5 everywhere.
TEST(ParametersPageWrongReply, ADeviceAnsweringFromTheNewAddressLeavesTheOldOne) {
    ToolOnFakeLine tool({"addr=5,baud=9600,reply_addr=7"});
    TFglav& glav = tool.glav();
    const MainWindowDriver main_window(glav);
    ASSERT_TRUE(tool.show_and_wait(1));
    main_window.trigger("ToolButton9");
    TParametersPage& page = *glav.TabSheet2;
    FakeWire wire(tool.line);
    wire.mark();
    main_window.clear_info();

    page.Eint_sysnum->setText(QStringLiteral("7"));
    QTest::mouseClick(page.SBint_write_sysnum, Qt::LeftButton);
    EXPECT_EQ(wire.take(), std::vector<std::string>{frame(write_request(5, 0x0800, {7}))});
    EXPECT_EQ(main_window.link().sysnum, 5);
    EXPECT_EQ(main_window.left_column().address, "5");
    EXPECT_EQ(page.Eint_cur_sysnum->text(), "5");
    // The address hunt skips a reply that carries another address, so the
    // exchange ends without an answer.
    ASSERT_EQ(main_window.info_list().count(), 1);
    // Only the start of the line is compared, so that text after the result's own wording does not
    // matter.
    EXPECT_TRUE(main_window.info_lines().value(0).startsWith(QString::fromStdString(result_text(rc::no_answer))))
        << main_window.info_lines().value(0).toStdString();
}

// The new-value edits keep the page state within their up-down's range.
struct EditRow {
    const char* what;
    QLineEdit* TParametersPage::*edit;
    UpDown* TParametersPage::*arrows;
    uint8_t TParametersPage::*field;
    const char* start;  // set as text first
    int step;           // +1 up arrow, -1 down arrow, 0 none
    const char* typed;  // then typed, if any
    int expected;
};
// The steps at the ends pin the ranges: N stops at 2 and 99, the address at 1 and 247. The typed
// rows overshoot by one digit: "3" followed by "00" passes through 30, which is kept, and 300,
// which is not; cut to 8 bits it would have been 44.
const EditRow kEdits[] = {
    {"N up at 99 stays 99", &TParametersPage::Eust_kol_step, &TParametersPage::UpDown_kolstep,
     &TParametersPage::ust_kol_step, "99", +1, "", 99},
    {"N down at 2 stays 2", &TParametersPage::Eust_kol_step, &TParametersPage::UpDown_kolstep,
     &TParametersPage::ust_kol_step, "2", -1, "", 2},
    {"U up from 40", &TParametersPage::Eust_por_step, &TParametersPage::UpDown_porstep,
     &TParametersPage::ust_por_step, "40", +1, "", 41},
    {"N typed beyond the range is not kept", &TParametersPage::Eust_kol_step, &TParametersPage::UpDown_kolstep,
     &TParametersPage::ust_kol_step, "30", 0, "0", 30},
    {"U typed 300 keeps 30 not 44", &TParametersPage::Eust_por_step, &TParametersPage::UpDown_porstep,
     &TParametersPage::ust_por_step, "3", 0, "00", 30},
    {"a letter changes nothing", &TParametersPage::Eust_kol_step, &TParametersPage::UpDown_kolstep,
     &TParametersPage::ust_kol_step, "12", 0, "a", 12},
    {"address typed 300 keeps 30 not 44", &TParametersPage::Eint_sysnum, &TParametersPage::UpDown_int_adr,
     &TParametersPage::int_sysnum, "3", 0, "00", 30},
    {"address down at 1 stays 1", &TParametersPage::Eint_sysnum, &TParametersPage::UpDown_int_adr,
     &TParametersPage::int_sysnum, "1", -1, "", 1},
    {"address up from 246", &TParametersPage::Eint_sysnum, &TParametersPage::UpDown_int_adr,
     &TParametersPage::int_sysnum, "246", +1, "", 247},
};

// Each row runs as a test of its own with a new tool and a new activation, so no row starts from
// values another one left behind.
class NewValueEdits : public ParametersPage, public ::testing::WithParamInterface<EditRow> {};

TEST_P(NewValueEdits, StayWithinTheirRange) {
    const EditRow& row = GetParam();
    QLineEdit* edit = page.*row.edit;
    edit->setText(QString::fromUtf8(row.start));
    if (row.step != 0) (page.*row.arrows)->step(row.step);
    edit->setFocus();
    // The cursor goes to the end so that the keys add to the start text instead of preceding it.
    // They arrive one at a time, so the field meets each number on the way; an empty text types
    // nothing.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, QString::fromUtf8(row.typed));
    EXPECT_EQ(int{page.*row.field}, row.expected);
    // Typing past the range is dropped silently, unlike pressing the address write button, which
    // answers with a message box.
    EXPECT_TRUE(tool.boxes.shown.empty());
}

// The row's description becomes part of the test's name. GoogleTest needs these names to be unique
// within the suite, so two rows must not share a description.
INSTANTIATE_TEST_SUITE_P(Rows, NewValueEdits, ::testing::ValuesIn(kEdits),
                         [](const auto& row) { return row_name(row.param.what); });

}  // namespace
