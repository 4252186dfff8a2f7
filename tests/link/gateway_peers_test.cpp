// Gateways that misbehave in ways the real ser2net does not, as small local
// servers: a peer that never stops sending, one that confirms other line
// settings than asked, one that closes in the middle of a reply, a black
// hole; a connection that fails, told once in words; and a program told to
// end while it waits for any of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "core_on_url.h"
#include "link/raw_tcp_port.h"
#include "link/telnet_codec.h"
#include "protocol/result_codes.h"
#include "rtu_frames.h"
#include "scripted_gateway.h"
#include "ser2net_process.h"

namespace {

using namespace std::chrono_literals;
using Session = ScriptedGateway::Session;

const FrameBytes kAddressRead = read_request(5, 3, 0x0800, 1);
const FrameBytes kAddressReply = rtu_frame({5, 3, 2, 0, 5});

std::string address_of(const ScriptedGateway& peer) { return "127.0.0.1:" + std::to_string(peer.port()); }

// The requests the line's trace saw go out.
struct SentRequests : IExchangeObserver {
    std::vector<FrameBytes> sent;
    void request_sent(SerialLink&, const uint8_t* frame, size_t length) override {
        sent.emplace_back(frame, frame + length);
    }
    void reply_received(SerialLink&, const uint8_t*, size_t, uint8_t, bool) override {}
    void reply_checked(uint8_t) override {}
};

// Receives the rest of one request of `size` bytes after `got`.
bool request_in(const Session& s, std::vector<uint8_t>& got, size_t size) {
    return got.size() >= size || s.receive_at_least(got, size - got.size(), 2000);
}

// Device 5's answer to the address read, as either kind of gateway sends it.
void answer_address_read(const Session& s, bool rfc2217, std::vector<uint8_t> got = {}) {
    if (request_in(s, got, kAddressRead.size()))
        s.send(rfc2217 ? telnet_escape(kAddressReply.data(), kAddressReply.size()) : kAddressReply);
}

long resident_memory_kb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

size_t count_containing(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// Requests the stop after `delay`, as a termination signal would, from
// another thread.
struct StopLater {
    std::thread thread;
    StopLater(StopSignal& stop, std::chrono::milliseconds delay)
        : thread([&stop, delay] {
              std::this_thread::sleep_for(delay);
              stop.request();
          }) {}
    ~StopLater() { thread.join(); }
};

class StreamingPeer : public ::testing::TestWithParam<const char*> {};

}  // namespace

// The peer answers the first request as device 5 and then sends zeros as
// fast as the tool takes them. Every later exchange fails with its result
// code, the line's talking is said once, and the tool's memory stays flat.
TEST_P(StreamingPeer, FailsEachExchangeOnceSaidWithMemoryFlat) {
    const bool rfc2217 = std::string(GetParam()) == "rfc2217";
    ScriptedGateway peer([rfc2217](Session& s) {
        answer_address_read(s, rfc2217, rfc2217 ? play_rfc2217_gateway(s) : std::vector<uint8_t>{});
        std::this_thread::sleep_for(200ms);  // the first exchange ends in peace
        s.stream_zeros();
    });
    CoreOnUrl t(peer.url(GetParam()));
    t.link.set_speed(2);
    ASSERT_EQ(t.link.last_init_result(), 0);
    EXPECT_EQ(t.master.read_address(t.master.settings().sysnum), rc::ok);

    peak_memory_kb_since_last_call();
    const long before = resident_memory_kb();
    for (int i = 0; i < 20; ++i) EXPECT_NE(t.master.read_address(t.master.settings().sysnum), rc::ok) << i;
    const long grown = peak_memory_kb_since_last_call() - before;
    RecordProperty("peak_growth_kb", std::to_string(grown));
    EXPECT_LT(grown, 16 * 1024);
    EXPECT_EQ(count_containing(t.notices, "линия не умолкает"), 1u);
    EXPECT_EQ(t.notices.size(), 1u + (rfc2217 ? 0u : 1u));  // a raw gateway also says it fixes the line
    EXPECT_TRUE(t.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, StreamingPeer, ::testing::Values("socket", "rfc2217"));

// A stop ends a connect that nothing answers and an RFC 2217 negotiation
// that nothing answers, at once: the set-up fails untold (the program is
// ending), with no message, and connects nothing after it.
TEST(GatewayStop, EndsAPendingConnectOrNegotiation) {
    BlackHole hole;
    ScriptedGateway mute([](Session& s) {
        std::vector<uint8_t> ignored;
        while (s.receive(ignored, 20)) {
        }
    });
    for (const std::string& url : {"socket://127.0.0.1:" + std::to_string(hole.port()), mute.url("rfc2217")}) {
        SCOPED_TRACE(url);
        CoreOnUrl t(url);
        const auto start = std::chrono::steady_clock::now();
        {
            StopLater stop(t.stop, 100ms);
            t.link.set_speed(2);
        }
        RecordProperty("stopped_after_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                              std::chrono::steady_clock::now() - start)
                                                              .count()));
        EXPECT_NE(t.link.last_init_result(), 0);
        EXPECT_TRUE(t.messages().empty());
        EXPECT_TRUE(t.notices.empty());
        EXPECT_THROW(t.master.read_address(t.master.settings().sysnum), LinkStopped);
        t.link.set_speed(2);  // a later set-up connects nothing
        EXPECT_TRUE(t.messages().empty());
    }
    EXPECT_EQ(mute.connections(), 1);
}

// A reply awaited with a long time-out ends at once when stopped.
TEST(GatewayStop, EndsAWaitForAReply) {
    ScriptedGateway silent([](Session& s) {
        std::vector<uint8_t> ignored;
        while (s.receive(ignored, 20)) {
        }
    });
    StopSignal stop;
    RawTcpPort port(&stop);
    ASSERT_EQ(port.open(silent.url("socket")), 0);
    ASSERT_EQ(port.set_timeouts({0, 0, 60'000, 0, 0}), 0);
    uint8_t byte = 0;
    size_t got = 0;
    StopLater later(stop, 100ms);
    EXPECT_EQ(port.read(&byte, 1, got), ECANCELED);
    EXPECT_EQ(got, 0u);
}

// Once stopped, the exchange under way ends where it stands and no request
// goes out any more, on any exchange.
TEST(GatewayStop, NothingIsSentAfterTheStop) {
    ScriptedGateway peer([](Session& s) {
        for (;;) {
            std::vector<uint8_t> got;
            if (!s.receive_at_least(got, kAddressRead.size(), 60'000)) return;
            std::this_thread::sleep_for(30ms);  // a slow device: the stop comes while a reply is awaited
            s.send(kAddressReply);
        }
    });
    CoreOnUrl t(peer.url("socket"));
    t.link.set_speed(2);
    ASSERT_EQ(t.link.last_init_result(), 0);
    size_t exchanges = 0;
    {
        StopLater stop(t.stop, 200ms);
        EXPECT_THROW(
            {
                for (; exchanges < 1000; ++exchanges) t.master.read_address(t.master.settings().sysnum);
            },
            LinkStopped);
    }
    std::this_thread::sleep_for(100ms);
    const size_t received = peer.received().size();
    EXPECT_EQ(received % kAddressRead.size(), 0u);
    EXPECT_LE(received / kAddressRead.size(), exchanges + 1);
    EXPECT_THROW(t.master.read_address(t.master.settings().sysnum), LinkStopped);
    EXPECT_THROW(t.link.receive_packet(t.ex.rx, t.ex.rx_count, 7), LinkStopped);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(peer.received().size(), received);
    EXPECT_TRUE(t.messages().empty());
}

namespace {

struct FailureCase {
    std::string url;
    std::string message;
};

}  // namespace

// A connection that cannot be made says so once, in words, with the
// gateway's address; the requests of the same action neither say it again
// nor show in the trace as sent.
TEST(GatewayFailureTexts, EachFailureIsToldOnceInWords) {
    const uint16_t nobody = free_loopback_port();
    BlackHole hole;
    const std::string refused = "127.0.0.1:" + std::to_string(nobody);
    const std::string silent = "127.0.0.1:" + std::to_string(hole.port());
    const FailureCase cases[] = {
        {"socket://" + refused, "шлюз " + refused + ": соединение отвергнуто"},
        {"rfc2217://" + refused, "шлюз " + refused + ": соединение отвергнуто"},
        {"socket://no-such-gateway.invalid:2000", "шлюз no-such-gateway.invalid:2000: узел не найден"},
        {"socket://" + silent, "шлюз " + silent + ": нет ответа шлюза за 3 с"},
        {"socket://127.0.0.1:99999", "неверный адрес шлюза: socket://127.0.0.1:99999"},
        {"rfc2217://[::1", "неверный адрес шлюза: rfc2217://[::1"},
        {"rfc2217:// 127.0.0.1:2217", "неверный адрес шлюза: rfc2217:// 127.0.0.1:2217"},
        {"http://x", "неверный адрес шлюза: http://x"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.url);
        CoreOnUrl t(c.url);
        SentRequests trace;
        t.link.set_observer(&trace);
        t.link.set_speed(2);
        EXPECT_NE(t.link.last_init_result(), 0);
        // The activation's second set-up and its first requests.
        t.link.init_com_port_new(t.ls.Com_port, t.ls.baud, t.ls.parity, t.ls.stopbit, t.ls.bytesize);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(t.master.read_address(t.master.settings().sysnum), rc::no_answer);
        EXPECT_EQ(t.messages(), std::vector<std::string>{c.message});
        EXPECT_TRUE(trace.sent.empty());
    }
}

// The gateway closes in the middle of a reply: the cut is told once, the
// bytes that came are the reply as far as it got, the next action
// reconnects, and a reconnect that fails is one message more.
TEST(GatewayFailureTexts, CutMidReplyIsToldAndTheNextActionReconnects) {
    std::atomic<int> sessions{0};
    auto peer = std::make_unique<ScriptedGateway>([&sessions](Session& s) {
        std::vector<uint8_t> got;
        if (!request_in(s, got, kAddressRead.size())) return;
        if (sessions++ == 0) {
            s.send({kAddressReply.begin(), kAddressReply.begin() + 3});  // and then the connection goes
            std::this_thread::sleep_for(5ms);
            return;
        }
        s.send(kAddressReply);
        while (request_in(s, got = {}, kAddressRead.size())) s.send(kAddressReply);
    });
    const std::string where = "шлюз " + address_of(*peer) + ": ";
    CoreOnUrl t(peer->url("socket"));
    SentRequests trace;
    t.link.set_observer(&trace);
    t.link.set_speed(2);
    ASSERT_EQ(t.link.last_init_result(), 0);

    EXPECT_EQ(t.master.read_address(t.master.settings().sysnum), rc::crc_error);
    EXPECT_EQ(t.ex.rx_count, 3);
    EXPECT_EQ(t.master.read_address(t.master.settings().sysnum), rc::no_answer);  // the same action: no reconnect yet
    EXPECT_EQ(t.messages(), std::vector<std::string>{where + "шлюз разорвал соединение"});
    EXPECT_EQ(trace.sent.size(), 1u);

    std::this_thread::sleep_for(600ms);  // the user's next action
    EXPECT_EQ(t.master.read_address(t.master.settings().sysnum), rc::ok);
    EXPECT_EQ(peer->connections(), 2);
    EXPECT_EQ(t.messages().size(), 1u);

    peer.reset();  // the gateway goes away for good
    std::this_thread::sleep_for(600ms);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.master.read_address(t.master.settings().sysnum), rc::no_answer);
    EXPECT_EQ(t.messages(), (std::vector<std::string>{where + "шлюз разорвал соединение",
                                                      where + "соединение отвергнуто"}));
    EXPECT_EQ(trace.sent.size(), 2u);
}

// RFC 2217: every setting the gateway confirms is compared with what was
// asked; one taken otherwise fails the set-up and is named.
TEST(GatewayRfc2217Confirmations, EachSettingConfirmedOtherwiseFailsTheSetUp) {
    struct Case {
        Rfc2217Confirmations confirm;
        std::string named;
    };
    const Case cases[] = {
        {{19200, 0, 0, 0}, "скорость 9600, шлюз установил 19200"},
        {{0, 7, 0, 0}, "бит данных 8, шлюз установил 7"},
        {{0, 0, 3, 0}, "паритет нет, шлюз установил чёт"},
        {{0, 0, 0, 2}, "стоп-бит 1, шлюз установил 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        ScriptedGateway peer([&c](Session& s) { play_rfc2217_gateway(s, c.confirm); });
        CoreOnUrl t(peer.url("rfc2217"));
        t.link.set_speed(2);
        EXPECT_NE(t.link.last_init_result(), 0);
        EXPECT_EQ(t.messages(), std::vector<std::string>{"шлюз " + address_of(peer) +
                                                         ": настройка линии не принята: " + c.named});
        ASSERT_NE(t.port.network(), nullptr);
        EXPECT_FALSE(t.port.network()->line_known());
    }
}
