#include <gtest/gtest.h>

#include <random>

#include "fakes/core_fixture.h"
#include "protocol/probe.h"
#include "protocol/result_codes.h"

// Whatever the line delivers - short, long, lying byte counts, noise - every
// exchange ends in a result code and stays inside the 64-byte buffers (the
// sanitizer build checks every index).
using GarbageReplies = CoreFixture;

TEST_F(GarbageReplies, EveryReplyEndsInAResultCode) {
    open_at_speed_code(2);
    std::mt19937 rng(20261215);
    auto byte = [&] { return static_cast<uint8_t>(rng() & 0xFF); };
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> reply(rng() % 90);
        for (auto& b : reply) b = byte();
        // Often start like a real reply so the checks get past their first steps.
        if (!reply.empty() && rng() % 2) reply[0] = ls.sysnum;
        if (reply.size() > 1 && rng() % 2) reply[1] = static_cast<uint8_t>(1 + rng() % 4);
        if (reply.size() > 4 && rng() % 3 == 0) reply = with_crc({reply.begin(), reply.end() - 2});
        port.reply(reply);

        const uint8_t function = static_cast<uint8_t>(1 + rng() % 4);
        const uint16_t count = static_cast<uint16_t>(rng() % 40);
        const uint16_t start = static_cast<uint16_t>(rng() % 2 ? 0x0010 : 0x0200);
        master.read_registers(master.settings().sysnum, function, start, count);
        ASSERT_LT(ex.rx_count, kBufferSize);
        uint8_t code = 0;
        switch (function) {
            case 1: code = master.check_answer_coils(); break;
            case 2: code = master.check_answer_inputs(); break;
            case 3: code = master.check_answer_holding(start, count); break;
            default: code = master.check_answer_input_regs(start, count); break;
        }
        EXPECT_FALSE(packet_dump(code, ex).empty());
        EXPECT_LE(dev.text.size(), kBufferSize);

        port.reply(reply);
        const uint8_t probed = probe_address(master, ls.sysnum);
        EXPECT_FALSE(result_text(probed).empty());
        ls.sysnum = 5;
        ls.baud = 9600;
        port.replies.clear();
    }
}
