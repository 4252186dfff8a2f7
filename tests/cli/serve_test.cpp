// torem serve as the real program between torem-sim's devices on a pty and
// Modbus TCP clients written elsewhere (libmodbus, mbpoll) or misbehaving
// on purpose: the values and exceptions a direct RTU read gives, the wire
// whole, several clients at once, hostile clients, a device that falls
// silent, writes refused, and the end on a signal.
#include <gtest/gtest.h>
#include <modbus.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "cli_wire.h"
#include "serve_process.h"

namespace {

const std::string kDevice5 = "addr=5,baud=9600,res=12,kol_step=40,por_step=39,light=1,v_ind=2,step=7,coils=0x75,inputs=0x0C";

// A libmodbus client, either over TCP to the bridge or over RTU straight to the line.
class Client {
public:
    static Client tcp(unsigned port) { return Client(modbus_new_tcp("127.0.0.1", static_cast<int>(port))); }
    static Client rtu(const std::string& path) { return Client(modbus_new_rtu(path.c_str(), 9600, 'N', 8, 1)); }
    Client(Client&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}
    ~Client() {
        if (!ctx_) return;
        modbus_close(ctx_);
        modbus_free(ctx_);
    }
    modbus_t* operator()(int unit) {
        modbus_set_slave(ctx_, unit);
        return ctx_;
    }

    // Each kind of read the device knows, and what it gave: values or the error.
    std::string read_all(int unit) {
        std::string text;
        uint16_t regs[16];
        uint8_t bits[8];
        const auto note = [&text](int rc, const std::string& values) {
            text += (rc < 0 ? std::string("error ") + modbus_strerror(errno) : values) + "\n";
        };
        int rc = modbus_read_registers((*this)(unit), 0x0A00, 8, regs);
        note(rc, words(regs, rc));
        rc = modbus_read_input_registers((*this)(unit), 0x0010, 13, regs);
        note(rc, words(regs, rc));
        rc = modbus_read_bits((*this)(unit), 0, 8, bits);
        note(rc, bytes(bits, rc));
        rc = modbus_read_input_bits((*this)(unit), 0, 4, bits);
        note(rc, bytes(bits, rc));
        rc = modbus_read_registers((*this)(unit), 0x0A00, 9, regs);  // a range with a hole: exception 2
        note(rc, words(regs, rc));
        return text;
    }

private:
    explicit Client(modbus_t* ctx) : ctx_(ctx) {
        modbus_set_response_timeout(ctx_, 2, 0);
        if (modbus_connect(ctx_) != 0) ADD_FAILURE() << "libmodbus connect: " << modbus_strerror(errno);
    }
    static std::string words(const uint16_t* v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += std::to_string(v[i]) + " ";
        return s;
    }
    static std::string bytes(const uint8_t* v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += std::to_string(v[i]);
        return s;
    }
    modbus_t* ctx_;
};

std::string run_mbpoll(const std::vector<std::string>& args) {
    std::string command = "mbpoll";
    for (const std::string& a : args) command += " '" + a + "'";
    std::string out;
    if (std::FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        ::pclose(p);
    }
    // Only the value lines: the banner names the mode and the host.
    std::string values;
    size_t from = 0;
    while (from < out.size()) {
        const size_t end = out.find('\n', from);
        const std::string line = out.substr(from, end - from);
        if (!line.empty() && (line[0] == '[' || line.find("failed") != std::string::npos)) values += line + "\n";
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return values;
}

TEST(Serve, LibmodbusReadsTheSameValuesAndExceptionsAsADirectRtuReadAndTheWireCarriesTheRequestsWhole) {
    SimProcess sim({"--device", kDevice5});
    std::string direct;
    {
        Client rtu = Client::rtu(sim.link_path());
        direct = rtu.read_all(5);
    }
    const size_t direct_requests = heard(sim).size();
    ServeProcess serve(sim);
    Client tcp = Client::tcp(serve.port());
    EXPECT_EQ(tcp.read_all(5), direct);
    EXPECT_NE(direct.find("12 40 39 1"), std::string::npos) << direct;
    EXPECT_NE(direct.find("error Illegal data address"), std::string::npos) << direct;

    const std::vector<std::string> all = heard(sim);
    const std::vector<std::string> direct_wire(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(direct_requests));
    const std::vector<std::string> bridged_wire(all.begin() + static_cast<std::ptrdiff_t>(direct_requests), all.end());
    EXPECT_EQ(bridged_wire, direct_wire);
}

TEST(Serve, MbpollOverTcpPrintsWhatMbpollOverRtuPrints) {
    SimProcess sim({"--device", kDevice5});
    const std::vector<std::vector<std::string>> reads = {
        {"-t", "4", "-r", "2560", "-c", "8"}, {"-t", "3", "-r", "16", "-c", "13"}, {"-t", "0", "-r", "0", "-c", "8"},
        {"-t", "1", "-r", "0", "-c", "4"},    {"-t", "4", "-r", "2560", "-c", "9"}};
    std::vector<std::string> direct;
    for (auto args : reads) {
        args.insert(args.end(), {"-a", "5", "-0", "-1", "-m", "rtu", "-b", "9600", "-P", "none", sim.link_path()});
        direct.push_back(run_mbpoll(args));
    }
    ServeProcess serve(sim);
    for (size_t i = 0; i < reads.size(); ++i) {
        auto args = reads[i];
        args.insert(args.end(), {"-a", "5", "-0", "-1", "-m", "tcp", "-p", std::to_string(serve.port()), "127.0.0.1"});
        EXPECT_EQ(run_mbpoll(args), direct[i]) << i;
        EXPECT_FALSE(direct[i].empty()) << i;
    }
}

// Unit ids that are no device, units not allowed, functions the device does
// not know: the exception each gets, and which reach the line.
TEST(Serve, TheGatewaysOwnExceptionsAndTheDevicesOwnComeBackWithTheTransactionId) {
    SimProcess sim({"--device", kDevice5, "--device", "addr=7,baud=9600"});
    ServeProcess serve(sim, {"--allow", "5,9"});
    RawClient client(serve.port());
    struct Row {
        uint8_t unit;
        std::vector<uint8_t> pdu;
        std::vector<uint8_t> reply;
    };
    const Row rows[] = {
        {0, {3, 0x0A, 0x00, 0, 1}, {0x83, 0x0A}},
        {248, {3, 0x0A, 0x00, 0, 1}, {0x83, 0x0A}},
        {255, {3, 0x0A, 0x00, 0, 1}, {0x83, 0x0A}},
        {7, {3, 0x0A, 0x00, 0, 1}, {0x83, 0x0A}},                // not allowed
        {5, {0x11}, {0x91, 0x01}},                                // the device's own exception
        {5, {0x41, 1, 2, 3}, {0xC1, 0x01}},
        {9, {3, 0x0A, 0x00, 0, 1}, {0x83, 0x0B}},                // nobody answers
        {5, {3, 0x0A, 0x00, 0, 29}, {0x83, 0x03}},               // longer than the exchange buffers
        {5, {3, 0x0A, 0x00, 0, 1}, {3, 2, 0, 12}},
    };
    uint16_t transaction = 0x1230;
    for (const Row& row : rows) {
        ++transaction;
        ASSERT_TRUE(client.send(mbap(transaction, row.unit, row.pdu)));
        const std::vector<uint8_t> expected = mbap(transaction, row.unit, row.reply);
        EXPECT_EQ(hex_text(client.receive(expected.size())), hex_text(expected)) << int(row.unit);
    }
    EXPECT_EQ(heard(sim), (std::vector<std::string>{hex_text(rtu_frame({5, 0x11})), hex_text(rtu_frame({5, 0x41, 1, 2, 3})),
                                                    hex_text(read_request(9, 3, 0x0A00, 1)),
                                                    hex_text(read_request(5, 3, 0x0A00, 1))}));
}

// What is tested is that no request is lost or served twice: a reply cut
// by the emulator being held back on a loaded machine is answered 0x0B, and
// that is an answer too.
TEST(Serve, SixteenClientsAtOnceEachGetEveryAnswer) {
    SimProcess sim({"--device", kDevice5});
    ServeProcess serve(sim);
    constexpr int kClients = 16, kReads = 5;
    std::atomic<int> good{0}, target_failed{0}, other{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c)
        threads.emplace_back([&] {
            Client tcp = Client::tcp(serve.port());
            for (int i = 0; i < kReads; ++i) {
                uint16_t value = 0;
                const int rc = modbus_read_registers(tcp(5), 0x0A00, 1, &value);
                if (rc == 1 && value == 12)
                    ++good;
                else if (rc < 0 && errno == EMBXGTAR)
                    ++target_failed;
                else
                    ++other;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(good + target_failed, kClients * kReads);
    EXPECT_GT(good.load(), kClients * kReads / 2);
    EXPECT_EQ(heard(sim).size(), static_cast<size_t>(kClients * kReads));
}

// Each hostile client is dropped while a good client's reads go on.
TEST(Serve, HostileClientsAreDroppedWithoutHoldingUpTheOthers) {
    SimProcess sim({"--device", kDevice5});
    ServeProcess serve(sim);
    RawClient wrong_protocol(serve.port()), too_long(serve.port()), too_short(serve.port()), garbage(serve.port()),
        half(serve.port()), never_reads(serve.port(), 1024);
    wrong_protocol.send({0, 1, 0, 1, 0, 6, 5, 3, 0x0A, 0, 0, 1});
    too_long.send({0, 1, 0, 0, 0x01, 0x05, 5, 3});
    too_short.send({0, 1, 0, 0, 0, 1, 5});
    garbage.send({'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'});
    half.send({0, 1, 0, 0, 0, 6, 5, 3});
    // Requests answered without the line, replies never read.
    std::vector<uint8_t> flood;
    for (int i = 0; i < 20000; ++i) {
        const auto one = mbap(static_cast<uint16_t>(i), 0, {3, 0x0A, 0x00, 0, 1});
        flood.insert(flood.end(), one.begin(), one.end());
    }
    std::thread flooding([&] { never_reads.send(flood); });

    // Every request of the good client answered: its value, or 0x0B for a
    // reply cut on a loaded machine; none lost to the others.
    Client tcp = Client::tcp(serve.port());
    int answered = 0;
    for (int i = 0; i < 20; ++i) {
        uint16_t value = 0;
        const int rc = modbus_read_registers(tcp(5), 0x0A00, 1, &value);
        if ((rc == 1 && value == 12) || (rc < 0 && errno == EMBXGTAR)) ++answered;
    }
    EXPECT_EQ(answered, 20);
    EXPECT_TRUE(wrong_protocol.closed_by_server(1000));
    EXPECT_TRUE(too_long.closed_by_server(1000));
    EXPECT_TRUE(too_short.closed_by_server(1000));
    EXPECT_TRUE(garbage.closed_by_server(1000));
    EXPECT_TRUE(half.closed_by_server(4000));
    flooding.join();
    EXPECT_TRUE(never_reads.closed_by_server(4000));
    EXPECT_EQ(heard(sim).size(), 20u);
}

TEST(Serve, ADeviceThatFallsSilentIsAnsweredWithTargetFailedAndTheBridgeGoesOn) {
    SimProcess sim({"--device", kDevice5 + ",quiet_after=3", "--device", "addr=7,baud=9600,res=9"});
    ServeProcess serve(sim);
    Client tcp = Client::tcp(serve.port());
    std::string seen;
    for (int i = 0; i < 5; ++i) {
        uint16_t value = 0;
        const int rc = modbus_read_registers(tcp(5), 0x0A00, 1, &value);
        seen += rc == 1 ? std::to_string(value) + " " : (errno == EMBXGTAR ? "0x0B " : "other ");
    }
    EXPECT_EQ(seen, "12 12 12 0x0B 0x0B ");
    uint16_t value = 0;
    EXPECT_EQ(modbus_read_registers(tcp(7), 0x0A00, 1, &value), 1);
    EXPECT_EQ(value, 9);
}

TEST(Serve, ReadOnlyRefusesEveryWriteFunctionWithNothingOnTheWire) {
    SimProcess sim({"--device", kDevice5});
    ServeProcess serve(sim, {"--read-only"});
    RawClient client(serve.port());
    const std::vector<std::vector<uint8_t>> writes = {
        {5, 0, 0, 0xFF, 0}, {6, 0x0A, 0, 0, 7}, {15, 0, 0, 0, 1, 1, 1}, {16, 0x0A, 0, 0, 1, 2, 0, 7},
        {22, 0x0A, 0, 0, 0xFF, 0, 0}, {23, 0x0A, 0, 0, 1, 0x0A, 0, 0, 1, 2, 0, 7}};
    uint16_t transaction = 0;
    for (const auto& pdu : writes) {
        client.send(mbap(++transaction, 5, pdu));
        const auto expected = mbap(transaction, 5, {static_cast<uint8_t>(pdu[0] | 0x80), 0x01});
        EXPECT_EQ(hex_text(client.receive(expected.size())), hex_text(expected)) << int(pdu[0]);
    }
    EXPECT_TRUE(heard(sim).empty());
    Client tcp = Client::tcp(serve.port());
    uint16_t value = 0;
    EXPECT_EQ(modbus_read_registers(tcp(5), 0x0A00, 1, &value), 1);
    EXPECT_EQ(value, 12);
}

// A device slow enough that a queue of requests outlasts the limit: every
// request is answered, the late ones with 0x0B, and those never reach the line.
TEST(Serve, ARequestQueuedLongerThanTheLimitIsAnsweredTargetFailed) {
    // About 90 ms an exchange: 96 requests take the line some 9 s.
    SimProcess sim({"--device", kDevice5 + ",turnaround=60"});
    ServeProcess serve(sim);
    constexpr int kClients = 12, kEach = 8;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int c = 0; c < kClients; ++c) clients.push_back(std::make_unique<RawClient>(serve.port()));
    for (int i = 0; i < kEach; ++i)
        for (auto& client : clients) client->send(mbap(static_cast<uint16_t>(i), 5, {3, 0x0A, 0x00, 0, 1}));
    int answered = 0, late = 0;
    for (auto& client : clients)
        for (int i = 0; i < kEach; ++i) {
            const auto reply = client->receive_reply(15000);
            if (reply.size() < 9) continue;
            ++answered;
            if (reply[7] == 0x83 && reply[8] == 0x0B) ++late;
        }
    EXPECT_EQ(answered, kClients * kEach);
    EXPECT_GT(late, 0);
    EXPECT_EQ(static_cast<int>(heard(sim).size()), kClients * kEach - late);
}

TEST(Serve, ASignalEndsItAtOnceWithItsStatusAndNothingMoreOnTheWire) {
    for (const auto& [signo, status] : {std::pair{SIGTERM, 143}, std::pair{SIGINT, 130}}) {
        SimProcess sim({"--device", kDevice5 + ",turnaround=50"});
        ServeProcess serve(sim);
        std::atomic<bool> stop{false};
        std::thread polling([&] {
            Client tcp = Client::tcp(serve.port());
            uint16_t value = 0;
            while (!stop) modbus_read_registers(tcp(5), 0x0A00, 1, &value);
        });
        ASSERT_TRUE(sim.wait_for_log(" out ", std::chrono::seconds(5)));
        serve.process().signal(signo);
        EXPECT_EQ(serve.process().wait(std::chrono::seconds(5)), status) << signo;
        const size_t at_exit = heard(sim).size();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
        polling.join();
        EXPECT_EQ(heard(sim).size(), at_exit) << signo;
    }
}

TEST(Serve, AListeningAddressInUseIsStatus4) {
    SimProcess sim({"--device", kDevice5}), other({"--device", kDevice5});
    ServeProcess first(sim);
    const CliRun busy = run_cli({"serve", "--port", other.link_path(), "--speed", "9600", "--modbus-tcp",
                                 "127.0.0.1:" + std::to_string(first.port())});
    EXPECT_EQ(busy.status, 4) << busy.err;
}

// The port's holder is named to a second program that wants it, and the
// lock goes with the holder.
TEST(Serve, ASecondProgramOnTheSamePortIsToldWhoHoldsIt) {
    SimProcess sim({"--device", kDevice5});
    {
        ServeProcess first(sim);
        const CliRun second = run_cli({"read", "--port", sim.link_path(), "--speed", "9600", "--address", "5"});
        EXPECT_EQ(second.status, 3);
        EXPECT_NE(second.err.find("занят: его держит torem (PID "), std::string::npos) << second.err;
        EXPECT_EQ(run_cli({"serve", "--port", sim.link_path(), "--modbus-tcp", "127.0.0.1:0"}).status, 3);
    }
    const CliRun after = run_cli({"read", "--port", sim.link_path(), "--speed", "9600", "--address", "5"});
    EXPECT_EQ(after.status, 0) << after.err;
}

}  // namespace
