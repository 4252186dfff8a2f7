// Network port names, the Telnet framing and gateways that misbehave before
// any device is involved. The ports against the real ser2net are in
// tests/integration/gateway_over_sim_test.cpp.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "link/port_url.h"
#include "link/rfc2217_port.h"
#include "link/telnet_codec.h"

namespace {

// name is both the text parsed and the label of a failure. When valid is false only the refusal is
// checked, so the other fields of such a row are filler.
struct UrlCase {
    const char* name;
    bool valid;
    PortUrl::Kind kind;
    // Held without brackets even for IPv6: [::1]:65535 parses to host ::1 and port 65535, and
    // address() puts the brackets back.
    const char* host;
    uint16_t port;
    const char* address;
};

class PortUrlTable : public ::testing::TestWithParam<UrlCase> {};

// A socket that listens on a loopback port and never accepts: the kernel
// completes the handshake, and nothing ever answers.
struct MuteListener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    uint16_t port = 0;
    MuteListener() {
        // The port stays zero, so bind lets the kernel pick a free one and test runs side by side
        // do not collide; getsockname then tells which it was.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
    }
    ~MuteListener() { ::close(fd); }
};

}  // namespace

TEST_P(PortUrlTable, ParsesOrRefuses) {
    const UrlCase& c = GetParam();
    const std::optional<PortUrl> url = parse_port_url(c.name);
    // ASSERT, since a name wrongly refused would leave nothing to dereference below; a name
    // rightly refused returns early for the same reason.
    ASSERT_EQ(url.has_value(), c.valid) << c.name;
    if (!c.valid) return;
    EXPECT_EQ(url->kind, c.kind) << c.name;
    EXPECT_EQ(url->host, c.host) << c.name;
    EXPECT_EQ(url->port, c.port) << c.name;
    EXPECT_EQ(url->address(), c.address) << c.name;
}

constexpr auto R = PortUrl::Kind::rfc2217;
constexpr auto S = PortUrl::Kind::raw;
// Both ends of the port range are tried from either side: 1 and 65535 pass, 0 and 65536 are
// refused. The scheme is case-sensitive, and a trailing slash, a user part or an IPv6 zone refuses
// the whole name instead of being dropped.
INSTANTIATE_TEST_SUITE_P(
    Names, PortUrlTable,
    ::testing::Values(UrlCase{"rfc2217://10.0.0.7:2217", true, R, "10.0.0.7", 2217, "10.0.0.7:2217"},
                      UrlCase{"socket://panel-3.local:4001", true, S, "panel-3.local", 4001, "panel-3.local:4001"},
                      UrlCase{"rfc2217://[fe80::1%eth0]:2217", false, R, "", 0, ""},
                      UrlCase{"rfc2217://[::1]:65535", true, R, "::1", 65535, "[::1]:65535"},
                      UrlCase{"socket://[2001:db8::5]:1", true, S, "2001:db8::5", 1, "[2001:db8::5]:1"},
                      UrlCase{"socket://::1:2000", false, S, "", 0, ""},     // IPv6 without brackets
                      UrlCase{"socket://[::1]2000", false, S, "", 0, ""},
                      UrlCase{"socket://host", false, S, "", 0, ""},
                      UrlCase{"socket://host:", false, S, "", 0, ""},
                      UrlCase{"socket://:2000", false, S, "", 0, ""},
                      UrlCase{"socket://host:0", false, S, "", 0, ""},
                      UrlCase{"socket://host:65536", false, S, "", 0, ""},
                      UrlCase{"socket://host:20x0", false, S, "", 0, ""},
                      UrlCase{"socket://host:2000/", false, S, "", 0, ""},
                      UrlCase{"rfc2217://user@host:2000", false, R, "", 0, ""},
                      UrlCase{"RFC2217://host:2000", false, R, "", 0, ""},
                      UrlCase{"/dev/ttyUSB0", false, S, "", 0, ""}));

TEST(PortUrl, OnlyTheTwoSchemesAreTakenForUrls) {
    EXPECT_TRUE(looks_like_port_url("socket://"));
    EXPECT_TRUE(looks_like_port_url("rfc2217://x"));
    EXPECT_FALSE(looks_like_port_url("/dev/ttyS0"));
    EXPECT_FALSE(looks_like_port_url("tcp://host:1"));
}

TEST(Telnet, EscapingDoublesEveryIacAndNothingElse) {
    const uint8_t frame[] = {0x05, 0xFF, 0xFF, 0x00, 0xFE};
    EXPECT_EQ(telnet_escape(frame, sizeof frame),
              (std::vector<uint8_t>{0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFE}));
}

// Everything a gateway sends, cut at every point into two reads: the data
// and the commands come out the same as from one read.
TEST(Telnet, CommandsSplitAcrossReadsAreStillWhole) {
    using namespace telnet;
    // The 0xFF - 1 near the end is the code of DONT, but no IAC stands right before it, so it must
    // come out as plain data. A doubled IAC appears both in the data and inside the
    // subnegotiation.
    const std::vector<uint8_t> stream = {0x05, IAC, IAC, 0x03, IAC, DO, COM_PORT_OPTION, 0x02, IAC, SB,
                                         COM_PORT_OPTION, 101, 0x00, 0x00, IAC, IAC, 0x80, IAC, SE, IAC, WILL,
                                         SGA, 0xFF - 1, IAC, IAC};
    // Cuts at 0 and at the full size leave one read empty, so the uncut stream is covered too.
    // Each cut needs a new decoder, because an unfinished command is carried from one feed to the
    // next.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        TelnetDecoder decoder;
        std::vector<uint8_t> data;
        decoder.feed(stream.data(), cut, data);
        decoder.feed(stream.data() + cut, stream.size() - cut, data);
        EXPECT_EQ(data, (std::vector<uint8_t>{0x05, 0xFF, 0x03, 0x02, 0xFE, 0xFF})) << "cut at " << cut;
        ASSERT_EQ(decoder.negotiations.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(decoder.negotiations[0].verb, DO);
        EXPECT_EQ(decoder.negotiations[0].option, COM_PORT_OPTION);
        EXPECT_EQ(decoder.negotiations[1].verb, WILL);
        ASSERT_EQ(decoder.subnegotiations.size(), 1u) << "cut at " << cut;
        EXPECT_EQ(decoder.subnegotiations[0].option, COM_PORT_OPTION);
        // The option byte and the closing IAC SE are not part of the payload, and IAC IAC inside
        // it is one 0xFF, not its end.
        EXPECT_EQ(decoder.subnegotiations[0].payload, (std::vector<uint8_t>{101, 0x00, 0x00, 0xFF, 0x80}));
    }
}

// A gateway that takes the connection and says nothing (no Telnet server
// behind the port, or a hung one) fails the open after its answer time-out,
// told once in words; nothing waits for ever.
TEST(Rfc2217Gateway, SilentGatewayFailsTheOpenToldOnce) {
    // Declared before the port, so it is destroyed after it and keeps the connection open but
    // unanswered throughout.
    MuteListener mute;
    Rfc2217Port port;
    std::vector<std::string> notices;
    port.set_notice_sink([&](const std::string& text) { notices.push_back(text); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.open("rfc2217://127.0.0.1:" + std::to_string(mute.port)), ETIMEDOUT);
    // Only a lower bound: it proves the time-out was waited out, and a slow machine cannot fail
    // it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(port.is_open());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(port.untold_failure(), "шлюз 127.0.0.1:" + std::to_string(mute.port) +
                                         ": шлюз не ответил на COM-PORT-OPTION (RFC 2217) за 2 с");
    // The first call took the message with it, so a caller that asks again does not show it twice.
    EXPECT_EQ(port.untold_failure(), "");
    uint8_t byte = 0;
    size_t got = 0;
    EXPECT_EQ(port.read(&byte, 1, got), EBADF);
}
