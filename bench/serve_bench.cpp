// torem serve against the line it serves. Requests per second and the time
// per request of a Modbus TCP client (libmodbus) reading 8 holding registers
// through `torem serve`, against the same read made directly on the line
// (the forwarding operation in this process, same pacing), each as a ratio
// to the exchange's budget (pauses, byte-gap wait, interval time-out and the
// bytes on the wire), at 9600 and 115200; the added latency (median, 99th
// percentile); and 16 clients at once: each one's share and any lost
// request. It measures; it asserts nothing. Usage: serve_bench [requests, default 200]
#include <modbus.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "core_on_line.h"
#include "session/forwarded_request.h"
#include "session/activation.h"
#include "sim_process.h"

namespace {

const std::vector<uint8_t> kRead8 = {3, 0x0A, 0x00, 0, 8};
constexpr unsigned kReplyBytes = 21;

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

double mean_of(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

// `torem serve` as a child, listening on a port the system picks.
class Serve {
public:
    Serve(const std::string& line, uint32_t baud) {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        std::fflush(stdout);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            std::freopen("/dev/null", "w", stderr);
            char env_config[] = "XDG_CONFIG_HOME=/nonexistent";
            char* envp[] = {env_config, nullptr};
            const std::string speed = std::to_string(baud);
            const char* argv[] = {TOREM_TOOL_PATH, "serve", "--port", line.c_str(), "--speed", speed.c_str(),
                                  "--modbus-tcp", "127.0.0.1:0", nullptr};
            ::execve(TOREM_TOOL_PATH, const_cast<char* const*>(argv), envp);
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string out;
        char c = 0;
        while (out.find('\n') == std::string::npos && ::read(fds[0], &c, 1) == 1) out += c;
        ::close(fds[0]);
        std::smatch m;
        if (std::regex_search(out, m, std::regex(R"(127\.0\.0\.1:(\d+))"))) port_ = std::stoi(m[1]);
    }
    ~Serve() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

struct Timings {
    std::vector<double> ms;
    int failed = 0;
};

Timings direct_reads(const std::string& line_path, uint32_t baud, int n, double& budget) {
    CoreOnLine line(line_path);
    line.ls.baud = baud;
    set_up_port(line.core);
    budget = exchange_budget_ms(line.ls, kReplyBytes);
    Timings t;
    for (int i = 0; i < n; ++i) {
        ForwardResult result{};
        t.ms.push_back(time_ms([&] { result = forward_request(line.core, 5, kRead8).result; }));
        if (result != ForwardResult::reply) ++t.failed;
    }
    return t;
}

Timings bridged_reads(int port, int n) {
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    modbus_connect(ctx);
    modbus_set_slave(ctx, 5);
    Timings t;
    uint16_t regs[8];
    for (int i = 0; i < n; ++i) {
        int rc = 0;
        t.ms.push_back(time_ms([&] { rc = modbus_read_registers(ctx, 0x0A00, 8, regs); }));
        if (rc != 8) ++t.failed;
    }
    modbus_close(ctx);
    modbus_free(ctx);
    return t;
}

// Direct and bridged blocks alternate, so that a change in the machine's
// load meanwhile falls on both alike.
void single_client(uint32_t baud, int n) {
    constexpr int kRounds = 4;
    SimProcess sim({"--device", "addr=5,baud=" + std::to_string(baud)});
    double budget = 0;
    Timings direct, bridged;
    for (int round = 0; round < kRounds; ++round) {
        const Timings d = direct_reads(sim.link_path(), baud, n / kRounds, budget);
        direct.ms.insert(direct.ms.end(), d.ms.begin(), d.ms.end());
        direct.failed += d.failed;
        Serve serve(sim.link_path(), baud);
        const Timings b = bridged_reads(serve.port(), n / kRounds);
        bridged.ms.insert(bridged.ms.end(), b.ms.begin(), b.ms.end());
        bridged.failed += b.failed;
    }
    const double d = median_of(direct.ms), b = median_of(bridged.ms);
    const double d99 = percentile(direct.ms, 0.99), b99 = percentile(bridged.ms, 0.99);
    std::printf("%6u bit/s, budget %6.2f ms\n"
                "  direct: median %6.2f ms (%.3f x budget), p99 %6.2f ms, %6.1f req/s, failed %d/%zu\n"
                "  bridge: median %6.2f ms (%.3f x budget), p99 %6.2f ms, %6.1f req/s, failed %d/%zu\n"
                "  bridge/direct: median %.3f, req/s %.3f; added latency: median %+.2f ms, p99 %+.2f ms\n",
                static_cast<unsigned>(baud), budget, d, d / budget, d99, 1000.0 / mean_of(direct.ms), direct.failed,
                direct.ms.size(), b, b / budget, b99, 1000.0 / mean_of(bridged.ms), bridged.failed,
                bridged.ms.size(), b / d, mean_of(direct.ms) / mean_of(bridged.ms), b - d, b99 - d99);
}

void parallel_clients(uint32_t baud, int seconds) {
    constexpr int kClients = 16;
    SimProcess sim({"--device", "addr=5,baud=" + std::to_string(baud)});
    Serve serve(sim.link_path(), baud);
    std::atomic<bool> stop{false};
    // A 0x0B answer is a failed exchange on the line; no answer at all is a lost request.
    std::vector<int> done(kClients, 0), failed(kClients, 0), lost_requests(kClients, 0);
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c)
        threads.emplace_back([&, c] {
            modbus_t* ctx = modbus_new_tcp("127.0.0.1", serve.port());
            modbus_connect(ctx);
            modbus_set_slave(ctx, 5);
            modbus_set_response_timeout(ctx, 10, 0);
            uint16_t regs[8];
            while (!stop) {
                if (modbus_read_registers(ctx, 0x0A00, 8, regs) == 8)
                    ++done[static_cast<size_t>(c)];
                else if (errno == EMBXGTAR)
                    ++failed[static_cast<size_t>(c)];
                else
                    ++lost_requests[static_cast<size_t>(c)];
            }
            modbus_close(ctx);
            modbus_free(ctx);
        });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (std::thread& t : threads) t.join();
    int total = 0, target_failed = 0, lost = 0, least = 1 << 30, most = 0;
    for (int c = 0; c < kClients; ++c) {
        total += done[static_cast<size_t>(c)];
        target_failed += failed[static_cast<size_t>(c)];
        lost += lost_requests[static_cast<size_t>(c)];
        least = std::min(least, done[static_cast<size_t>(c)]);
        most = std::max(most, done[static_cast<size_t>(c)]);
    }
    std::printf("16 clients at %u bit/s for %d s: %d requests (%.1f req/s), each client's share %.2f%%..%.2f%% "
                "(fair: 6.25%%), answered 0x0B %d, lost %d\n  per client:",
                static_cast<unsigned>(baud), seconds, total, total / double(seconds), 100.0 * least / total,
                100.0 * most / total, target_failed, lost);
    for (int c = 0; c < kClients; ++c) std::printf(" %d", done[static_cast<size_t>(c)]);
    std::printf("\n");
}
}  // namespace

int main(int argc, char* argv[]) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 200;
    for (const uint32_t baud : {9600u, 115200u}) single_client(baud, n);
    parallel_clients(115200, 10);
    parallel_clients(9600, 10);
    return 0;
}
