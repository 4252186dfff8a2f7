#include <gtest/gtest.h>

#include "fakes/core_fixture.h"
#include "fakes/row_name.h"
#include "protocol/result_codes.h"

// Replies are placed straight into the receive buffer, as a reception leaves them.
struct Checks : CoreFixture {
    void received_reply(const std::vector<uint8_t>& bytes, uint8_t status = 0) {
        ex.rx.fill(0x2E);
        ex.rx[0] = 0;
        std::copy(bytes.begin(), bytes.end(), ex.rx.begin() + 1);
        ex.rx_count = static_cast<uint8_t>(bytes.size());
        ex.link_status = status;
    }
};

enum class Check { coils, inputs, holding, input_regs, write };

struct CheckCase {
    const char* what;
    Check check;
    std::vector<uint8_t> reply;
    bool add_crc;
    uint8_t status;
    uint8_t expected;
};

class CheckOrder : public Checks, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckOrder, GivesTheResultCodeOfTheFirstFailingStep) {
    const CheckCase& c = GetParam();
    received_reply(c.add_crc ? with_crc(c.reply) : c.reply, c.status);
    uint8_t got = 0;
    switch (c.check) {
        case Check::coils: got = master.check_answer_coils(); break;
        case Check::inputs: got = master.check_answer_inputs(); break;
        case Check::holding: got = master.check_answer_holding(0x0A00, 1); break;
        case Check::input_regs: got = master.check_answer_input_regs(0x0010, 1); break;
        case Check::write: got = master.check_answer_write(0x0A00, 1); break;
    }
    EXPECT_EQ(got, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CheckOrder,
    ::testing::Values(
        CheckCase{"valid holding", Check::holding, {5, 3, 2, 0, 6}, true, 0, 0},
        CheckCase{"nothing received", Check::holding, {5, 3, 2, 0, 6}, true, 2, 11},
        CheckCase{"other address", Check::holding, {6, 3, 2, 0, 6}, true, 0, 7},
        CheckCase{"exception 2, CRC not checked", Check::holding, {5, 0x83, 2, 0x12, 0x34}, false, 0, 2},
        // Code 0 would read as success: the reply's function is not the one asked.
        CheckCase{"exception code 0 is a wrong function", Check::holding, {5, 0x83, 0}, true, 0, 9},
        CheckCase{"exception code 0 to a write", Check::write, {5, 0x90, 0}, false, 0, 9},
        CheckCase{"exception code 1", Check::coils, {5, 0x81, 1}, false, 0, 1},
        CheckCase{"exception code 200", Check::holding, {5, 0x83, 200}, true, 0, 200},
        CheckCase{"function 4 to a function-3 read", Check::holding, {5, 4, 2, 0, 6}, true, 0, 9},
        CheckCase{"exception of another function", Check::holding, {5, 0x84, 2}, true, 0, 9},
        CheckCase{"wrong CRC", Check::holding, {5, 3, 2, 0, 5, 0x89, 0x85}, false, 0, 6},
        CheckCase{"two bytes only", Check::holding, {5, 3}, false, 0, 6},
        CheckCase{"status 1 is checked like 0", Check::holding, {5, 3, 2, 0, 6}, true, 1, 0},
        CheckCase{"input regs, status 1, bad CRC", Check::input_regs, {5, 4, 2, 0, 6, 0, 0}, false, 1, 6},
        CheckCase{"input regs, status 1, valid", Check::input_regs, {5, 4, 2, 0, 6}, true, 1, 0},
        CheckCase{"input regs, exception 4", Check::input_regs, {5, 0x84, 4}, true, 0, 4},
        CheckCase{"coils valid", Check::coils, {5, 1, 1, 0x21}, true, 0, 0},
        CheckCase{"coils exception 1", Check::coils, {5, 0x81, 1}, true, 0, 1},
        CheckCase{"inputs valid", Check::inputs, {5, 2, 1, 0x0E}, true, 0, 0},
        CheckCase{"inputs wrong function", Check::inputs, {5, 1, 1, 0x0E}, true, 0, 9},
        CheckCase{"write echo", Check::write, {5, 0x10, 0x0A, 0x00, 0, 1}, true, 0, 0},
        CheckCase{"write echo of another start", Check::write, {5, 0x10, 0x0A, 0x01, 0, 1}, true, 0, 8},
        CheckCase{"write echo of another quantity", Check::write, {5, 0x10, 0x0A, 0x00, 0, 2}, true, 0, 8},
        CheckCase{"write exception 3", Check::write, {5, 0x90, 3}, true, 0, 3}),
    [](const auto& row) { return row_name(row.param.what); });

// Found by fuzzing: with one stray byte after this echo, the CRC step
// compares the echo's high CRC byte and the stray byte, and they match.
TEST_F(Checks, WriteEchoWithAStrayByteAfterItsCrcIsAFormatError) {
    std::vector<uint8_t> reply = with_crc({5, 0x10, 0x0A, 0x03, 0, 1});
    reply.push_back(0x00);
    received_reply(reply, 0);
    EXPECT_EQ(master.check_answer_write(0x0A03, 1), rc::wrong_echo);
}

TEST_F(Checks, OneChangedBitAnywhereIsACrcError) {
    const auto good = with_crc({5, 3, 2, 0x01, 0x2C});
    for (size_t i = 3; i < good.size(); ++i) {
        auto bad = good;
        bad[i] ^= 0x10;
        received_reply(bad);
        EXPECT_EQ(master.check_answer_holding(0x0A00, 1), 6) << "byte " << i;
    }
}

TEST_F(Checks, FailedReplyLeavesTheStateAlone) {
    dev.res = 17;
    received_reply({5, 3, 2, 0, 6, 0, 0});
    EXPECT_EQ(master.check_answer_holding(0x0A00, 1), 6);
    EXPECT_EQ(dev.res, 17);
    dev.last_value = 9;
    received_reply({5, 4, 2, 0, 6, 0, 0});
    EXPECT_EQ(master.check_answer_input_regs(0x0010, 1), 6);
    EXPECT_EQ(dev.last_value, 0);  // cleared before the first step
}

TEST(ResultTexts, ExactTextsWithTheirQuotesAndBlanks) {
    const std::pair<unsigned, const char*> rows[] = {
        {0, "\"ОК: нет ошибок\" "},
        {1, "\"неверная функция \" "},
        {2, " \"недопустимый адрес \""},
        {3, " \"недопустимое значение\""},
        {4, " \"специфическая ошибка\""},
        {5, " слишком длинное сообщение"},
        {6, " неверная контрольная сумма "},
        {7, " неверный системный номер"},
        {8, " неверный формат ответного сообщения adr|kol"},
        {9, " совсем не та функция в ответном сообщении"},
        {10, " ошибка таймаута"},
        {11, " не дождались ответа"},
        {12, " оборвали "},
        {13, " исключение 13"},
        {255, " исключение 255"},
    };
    for (auto [code, text] : rows) EXPECT_EQ(result_text(code), text) << code;
}

TEST_F(Checks, PacketDumpListsTheReceivedBytes) {
    received_reply({0x05, 0x03, 0x02, 0x00, 0x05, 0x89, 0x85});
    EXPECT_EQ(master.check_answer_holding(0x0800, 1), 6);
    EXPECT_EQ(packet_dump(6, ex), " неверная контрольная сумма  принято: 05 03 02 00 05 89 85 ");
    ex.rx_count = 0;
    EXPECT_EQ(packet_dump(11, ex), " не дождались ответа");
}
