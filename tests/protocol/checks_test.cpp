/*
 * Checks how the master judges a Modbus reply and how the result codes are worded. A test puts
 * reply bytes and a link status into the receive buffer, calls one check_answer function and
 * compares the code it returns. The table covers which step decides when several could fail; the
 * single tests after it cover stray and changed bytes, the device state a failed reply leaves
 * behind, and the printed texts.
 */
#include <gtest/gtest.h>

#include "fakes/core_fixture.h"
#include "fakes/row_name.h"
#include "protocol/result_codes.h"

// Replies are placed straight into the receive buffer, as a reception leaves them.
struct Checks : CoreFixture {
    // The reply starts at rx[1], so {5, 3, ...} puts the address in rx[1] and the function in
    // rx[2], while rx_count leaves out rx[0]. The fill gives the bytes beyond the reply a known
    // nonzero value in place of an earlier test's data.
    void received_reply(const std::vector<uint8_t>& bytes, uint8_t status = 0) {
        ex.rx.fill(0x2E);
        ex.rx[0] = 0;
        std::copy(bytes.begin(), bytes.end(), ex.rx.begin() + 1);
        ex.rx_count = static_cast<uint8_t>(bytes.size());
        ex.link_status = status;
        ex.req_address = ls.sysnum;  // the request went to the PC side's address
    }
};

enum class Check { coils, inputs, holding, input_regs, write };

struct CheckCase {
    // Also turned into the test's name by row_name, so it has to differ between rows.
    const char* what;
    Check check;
    std::vector<uint8_t> reply;
    // False for rows that bring their own last two bytes, or are too short or need no CRC to be
    // judged.
    bool add_crc;
    uint8_t status;
    uint8_t expected;  // result code
};

class CheckOrder : public Checks, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckOrder, GivesTheResultCodeOfTheFirstFailingStep) {
    const CheckCase& c = GetParam();
    received_reply(c.add_crc ? with_crc(c.reply) : c.reply, c.status);
    uint8_t got = 0;
    switch (c.check) {
        case Check::coils: got = master.check_answer_coils(); break;
        case Check::inputs: got = master.check_answer_inputs(); break;
        // The arguments are the start register and quantity of the request. For a write, the reply
        // has to repeat them: 0x0A00 and 1 match the echo {5, 0x10, 0x0A, 0x00, 0, 1}.
        case Check::holding: got = master.check_answer_holding(0x0A00, 1); break;
        case Check::input_regs: got = master.check_answer_input_regs(0x0010, 1); break;
        case Check::write: got = master.check_answer_write(0x0A00, 1); break;
    }
    EXPECT_EQ(got, c.expected) << c.what;
}

// An exception reply carries the asked function with 0x80 added, then a code: 0x83 answers
// function 3 and 0x90 answers 0x10. Such a code is returned before the CRC is looked at, so {5,
// 0x83, 2, 0x12, 0x34} gives illegal_address, and an unlisted code such as 200 passes through
// unchanged. 0x84 in answer to function 3 is just a wrong function. Link status 2 gives no_answer
// even though the bytes are valid, while 0 and 1 both let them be judged.
INSTANTIATE_TEST_SUITE_P(
    Rows, CheckOrder,
    ::testing::Values(
        CheckCase{"valid holding", Check::holding, {5, 3, 2, 0, 6}, true, 0, rc::ok},
        CheckCase{"nothing received", Check::holding, {5, 3, 2, 0, 6}, true, 2, rc::no_answer},
        CheckCase{"other address", Check::holding, {6, 3, 2, 0, 6}, true, 0, rc::wrong_address},
        CheckCase{"exception 2, CRC not checked", Check::holding, {5, 0x83, 2, 0x12, 0x34}, false, 0, rc::illegal_address},
        // Code 0 would read as success: the reply's function is not the one asked.
        CheckCase{"exception code 0 is a wrong function", Check::holding, {5, 0x83, 0}, true, 0, rc::wrong_function},
        CheckCase{"exception code 0 to a write", Check::write, {5, 0x90, 0}, false, 0, rc::wrong_function},
        CheckCase{"exception code 1", Check::coils, {5, 0x81, 1}, false, 0, rc::illegal_function},
        CheckCase{"exception code 200", Check::holding, {5, 0x83, 200}, true, 0, 200},
        CheckCase{"function 4 to a function-3 read", Check::holding, {5, 4, 2, 0, 6}, true, 0, rc::wrong_function},
        CheckCase{"exception of another function", Check::holding, {5, 0x84, 2}, true, 0, rc::wrong_function},
        CheckCase{"wrong CRC", Check::holding, {5, 3, 2, 0, 5, 0x89, 0x85}, false, 0, rc::crc_error},
        CheckCase{"two bytes only", Check::holding, {5, 3}, false, 0, rc::crc_error},
        CheckCase{"status 1 is checked like 0", Check::holding, {5, 3, 2, 0, 6}, true, 1, rc::ok},
        CheckCase{"input regs, status 1, bad CRC", Check::input_regs, {5, 4, 2, 0, 6, 0, 0}, false, 1, rc::crc_error},
        CheckCase{"input regs, status 1, valid", Check::input_regs, {5, 4, 2, 0, 6}, true, 1, rc::ok},
        CheckCase{"input regs, exception 4", Check::input_regs, {5, 0x84, 4}, true, 0, rc::device_error},
        CheckCase{"coils valid", Check::coils, {5, 1, 1, 0x21}, true, 0, rc::ok},
        CheckCase{"coils exception 1", Check::coils, {5, 0x81, 1}, true, 0, rc::illegal_function},
        CheckCase{"inputs valid", Check::inputs, {5, 2, 1, 0x0E}, true, 0, rc::ok},
        CheckCase{"inputs wrong function", Check::inputs, {5, 1, 1, 0x0E}, true, 0, rc::wrong_function},
        CheckCase{"write echo", Check::write, {5, 0x10, 0x0A, 0x00, 0, 1}, true, 0, rc::ok},
        CheckCase{"write echo of another start", Check::write, {5, 0x10, 0x0A, 0x01, 0, 1}, true, 0, rc::wrong_echo},
        CheckCase{"write echo of another quantity", Check::write, {5, 0x10, 0x0A, 0x00, 0, 2}, true, 0, rc::wrong_echo},
        CheckCase{"write exception 3", Check::write, {5, 0x90, 3}, true, 0, rc::illegal_value}),
    [](const auto& row) { return row_name(row.param.what); });

// Found by fuzzing: with one stray byte after this echo, the CRC step
// compares the echo's high CRC byte and the stray byte, and they match.
TEST_F(Checks, WriteEchoWithAStrayByteAfterItsCrcIsAFormatError) {
    std::vector<uint8_t> reply = with_crc({5, 0x10, 0x0A, 0x03, 0, 1});
    // An echo is eight bytes, six and the CRC; this makes nine. The expected code is the one for a
    // bad format, not crc_error.
    reply.push_back(0x00);
    received_reply(reply, 0);
    EXPECT_EQ(master.check_answer_write(0x0A03, 1), rc::wrong_echo);
}

TEST_F(Checks, OneChangedBitAnywhereIsACrcError) {
    const auto good = with_crc({5, 3, 2, 0x01, 0x2C});
    // Starts at 3, behind the address, function and byte count, since a changed address or
    // function is reported under its own code. It covers the two data bytes and the two CRC bytes;
    // the first turns from 0x01 into 0x11.
    for (size_t i = 3; i < good.size(); ++i) {
        auto bad = good;
        bad[i] ^= 0x10;
        received_reply(bad);
        EXPECT_EQ(master.check_answer_holding(0x0A00, 1), rc::crc_error) << "byte " << i;
    }
}

TEST_F(Checks, FailedReplyLeavesTheStateAlone) {
    dev.res = 17;
    // The reply carries the value 6 with a false CRC, so a res of 17 afterwards shows that nothing
    // was taken from it.
    received_reply({5, 3, 2, 0, 6, 0, 0});
    EXPECT_EQ(master.check_answer_holding(0x0A00, 1), rc::crc_error);
    EXPECT_EQ(dev.res, 17);
    // last_value behaves differently from res: it ends as neither the old 9 nor the received 6.
    dev.last_value = 9;
    received_reply({5, 4, 2, 0, 6, 0, 0});
    EXPECT_EQ(master.check_answer_input_regs(0x0010, 1), rc::crc_error);
    EXPECT_EQ(dev.last_value, 0);  // cleared before the first step
}

// The quotes and blanks are part of the texts and differ from row to row, so they are compared
// exactly. Codes without a text of their own, here 13 and 255, fall back to the exception wording
// with the number.
TEST(ResultTexts, ExactTextsWithTheirQuotesAndBlanks) {
    const std::pair<unsigned, const char*> rows[] = {
        {rc::ok, "\"ОК: нет ошибок\" "},
        {rc::illegal_function, "\"неверная функция \" "},
        {rc::illegal_address, " \"недопустимый адрес \""},
        {rc::illegal_value, " \"недопустимое значение\""},
        {rc::device_error, " \"специфическая ошибка\""},
        {rc::message_too_long, " слишком длинное сообщение"},
        {rc::crc_error, " неверная контрольная сумма "},
        {rc::wrong_address, " неверный системный номер"},
        {rc::wrong_echo, " неверный формат ответного сообщения adr|kol"},
        {rc::wrong_function, " совсем не та функция в ответном сообщении"},
        {rc::timeout, " ошибка таймаута"},
        {rc::no_answer, " не дождались ответа"},
        {rc::aborted, " оборвали "},
        {13, " исключение 13"},
        {255, " исключение 255"},
    };
    for (auto [code, text] : rows) EXPECT_EQ(result_text(code), text) << code;
}

TEST_F(Checks, PacketDumpListsTheReceivedBytes) {
    received_reply({0x05, 0x03, 0x02, 0x00, 0x05, 0x89, 0x85});
    EXPECT_EQ(master.check_answer_holding(0x0800, 1), rc::crc_error);
    // The two blanks before the list are the text's own trailing one and the one that starts the
    // dump's label. The bytes follow from rx[1] on, as two hex digits and a blank each.
    EXPECT_EQ(packet_dump(rc::crc_error, ex), " неверная контрольная сумма  принято: 05 03 02 00 05 89 85 ");
    // The old bytes are still in rx, but the count decides: at 0 the dump is the result text
    // alone, without the label.
    ex.rx_count = 0;
    EXPECT_EQ(packet_dump(rc::no_answer, ex), " не дождались ответа");
}
