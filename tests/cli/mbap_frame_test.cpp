// Modbus TCP framing as the clients' side takes it: whole requests off the
// front of what came, the garbage that drops a client, and the replies.
#include <gtest/gtest.h>

#include "cli/mbap_frame.h"
#include "cli/serve_policy.h"
#include "cli/tcp_listener.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(MbapFrame, TakesWholeRequestsOffTheFrontAndKeepsTheRest) {
    // The length field, 6, covers the unit id and a five-byte PDU. With the six bytes before it
    // the request takes 12 of these 16 bytes, and the last four begin the next one.
    Bytes bytes = {0x12, 0x34, 0, 0, 0, 6, 5, 3, 0x0A, 0, 0, 1, 0x00, 0x07, 0, 0};
    MbapRequest request;
    ASSERT_EQ(take_request(bytes, request), MbapScan::request);
    EXPECT_EQ(request.transaction, 0x1234);
    EXPECT_EQ(request.unit, 5);
    EXPECT_EQ(request.pdu, (Bytes{3, 0x0A, 0, 0, 1}));
    EXPECT_EQ(bytes, (Bytes{0x00, 0x07, 0, 0}));
    EXPECT_EQ(take_request(bytes, request), MbapScan::incomplete);
}

// The protocol id is judged at four bytes and the length at six, without waiting for the body. The
// accepted length runs from 2, a unit id and a function code, to 254, a unit id and the largest
// PDU of 253 bytes; 1 and 255 are the nearest refused values.
TEST(MbapFrame, JudgesAHeaderAsSoonAsItsFieldsAreIn) {
    struct Row {
        Bytes bytes;
        MbapScan scan;
    };
    const Row rows[] = {
        {{0, 1, 0}, MbapScan::incomplete},
        {{0, 1, 0, 1}, MbapScan::garbage},             // protocol id 1
        {{0, 1, 0x80, 0}, MbapScan::garbage},
        {{0, 1, 0, 0, 0}, MbapScan::incomplete},
        {{0, 1, 0, 0, 0, 1}, MbapScan::garbage},       // a unit id and no function
        {{0, 1, 0, 0, 0, 0}, MbapScan::garbage},
        {{0, 1, 0, 0, 0, 255}, MbapScan::garbage},     // longer than a PDU can be
        {{0, 1, 0, 0, 1, 5}, MbapScan::garbage},       // 261
        {{0, 1, 0, 0, 0, 254, 5}, MbapScan::incomplete},
        {{0, 1, 0, 0, 0, 2, 5}, MbapScan::incomplete},
        {{0, 1, 0, 0, 0, 2, 5, 0x11}, MbapScan::request},
    };
    for (const Row& row : rows) {
        // take_request removes what it takes from the buffer, so each row is scanned from a copy
        // and the original stays whole for the failure message.
        Bytes bytes = row.bytes;
        MbapRequest request;
        EXPECT_EQ(take_request(bytes, request), row.scan) << testing::PrintToString(row.bytes);
    }
}

// Length 5 is the unit id plus four PDU bytes. An exception sets the top bit of the function code,
// so 3 becomes 0x83.
TEST(MbapFrame, RepliesCarryTheTransactionUnitAndLength) {
    EXPECT_EQ(mbap_reply(0xBEEF, 7, {3, 2, 0, 12}), (Bytes{0xBE, 0xEF, 0, 0, 0, 5, 7, 3, 2, 0, 12}));
    EXPECT_EQ(exception_pdu(3, 0x0B), (Bytes{0x83, 0x0B}));
}

TEST(ServePolicy, RefusesUnitsAndWritesAsConfigured) {
    struct Row {
        ServePolicy policy;
        uint8_t unit;
        Bytes pdu;
        std::optional<uint8_t> refusal;
    };
    const Bytes read = {3, 0x0A, 0, 0, 1};
    const Bytes write = {6, 0x0A, 0, 0, 1};
    // An empty list allows units 1 to 247, while 0, 248 and 255 are refused even then. In the row
    // with {true, {3}}, a write to unit 5 breaks both rules and gets 0x0A, so the unit is judged
    // before the write. A read of 29 registers is refused with 0x03.
    const Row rows[] = {
        {{}, 1, read, std::nullopt},          {{}, 247, read, std::nullopt},      {{}, 0, read, 0x0A},
        {{}, 248, read, 0x0A},                {{}, 255, read, 0x0A},              {{}, 5, write, std::nullopt},
        {{true, {}}, 5, write, 0x01},         {{true, {}}, 5, read, std::nullopt}, {{false, {3, 9}}, 9, read, std::nullopt},
        {{false, {3, 9}}, 5, read, 0x0A},     {{true, {3}}, 5, write, 0x0A},      {{}, 5, {3, 0, 0, 0, 29}, 0x03},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.policy.refusal(MbapRequest{1, row.unit, row.pdu}), row.refusal)
            << int(row.unit) << " " << testing::PrintToString(row.pdu);
}

TEST(ListenAddress, TakesAPortAndANumericAddress) {
    struct Row {
        const char* text;
        bool ok;
        const char* host;
        unsigned port;
        bool loopback;
    };
    const Row rows[] = {
        {"1502", true, "127.0.0.1", 1502, true},         {"0.0.0.0:502", true, "0.0.0.0", 502, false},
        {"127.0.0.2:0", true, "127.0.0.2", 0, true},     {"[::1]:1502", true, "::1", 1502, true},
        {"[::]:1502", true, "::", 1502, false},          {"192.168.1.5:1502", true, "192.168.1.5", 1502, false},
        {"localhost:1502", false, "", 0, false},         {"65536", false, "", 0, false},
        {"::1:1502", false, "", 0, false},               {"", false, "", 0, false},
        {"127.0.0.1:", false, "", 0, false},             {"[::1]", false, "", 0, false},
    };
    for (const Row& row : rows) {
        std::string error;
        const auto address = parse_listen_address(row.text, error);
        ASSERT_EQ(address.has_value(), row.ok) << row.text;
        if (!address) {
            // A refused text must also leave a reason in error; the row's host, port and loopback
            // are not looked at.
            EXPECT_FALSE(error.empty()) << row.text;
            continue;
        }
        EXPECT_EQ(address->host, row.host) << row.text;
        EXPECT_EQ(address->port, row.port) << row.text;
        EXPECT_EQ(is_loopback(*address), row.loopback) << row.text;
    }
}

}  // namespace
