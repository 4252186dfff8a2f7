// The command line's own cost. `torem read` from process start to exit
// against torem-sim, as a ratio to the budget of the exchanges it made
// (pauses, byte-gap waits, the interval time-out and the bytes on the
// wire), at 9600 and 115200; and `torem scan --speed 9600` against the
// device operations' number search on the same line, in this process.
// It measures; it asserts nothing. Usage: cli_bench [runs, default 5]
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "core_on_line.h"
#include "session/searches.h"
#include "sim_process.h"

namespace {

// Runs the program to its end with its output thrown away.
void run_tool(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {TOREM_TOOL_PATH};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::fflush(stdout);  // or the child's copy of the buffer comes out again
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        char env_config[] = "XDG_CONFIG_HOME=/nonexistent";
        char* envp[] = {env_config, nullptr};
        ::execve(TOREM_TOOL_PATH, const_cast<char* const*>(argv.data()), envp);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// The length of each reply the sim sent, in order.
std::vector<unsigned> reply_lengths(const SimProcess& sim) {
    std::vector<unsigned> lengths;
    for (const std::string& line : sim.log_lines()) {
        std::istringstream words(line);
        double seconds = 0;
        std::string kind;
        if (!(words >> seconds >> kind) || kind != "out") continue;
        unsigned n = 0;
        for (std::string hex; words >> hex && hex != "--";) ++n;
        lengths.push_back(n);
    }
    return lengths;
}

TLinkSettings settings_at(uint32_t baud) {
    TLinkSettings ls;
    ls.baud = baud;
    const SpeedRow& row = speed_row(ls.scor());
    ls.tout_before = row.pause_before;
    ls.tout_after = row.pause_after;
    ls.RIT = row.byte_gap;
    return ls;
}

void read_bench(uint32_t baud, int runs) {
    std::vector<double> ms, budget;
    for (int i = 0; i < runs; ++i) {
        SimProcess sim({"--device", "addr=5,baud=" + std::to_string(baud) + ",name=TOREM5,version=V1.02"});
        ms.push_back(time_ms([&] {
            run_tool({"read", "--port", sim.link_path(), "--speed", std::to_string(baud), "--address", "5", "--json"});
        }));
        double b = 0;
        for (const unsigned reply : reply_lengths(sim)) b += exchange_budget_ms(settings_at(baud), reply);
        budget.push_back(b);
    }
    const double m = median_of(ms), b = median_of(budget);
    std::printf("torem read at %6u: %7.1f ms, budget %7.1f ms, ratio %.3f, start-up and rest %+.1f ms\n",
                static_cast<unsigned>(baud), m, b, m / b, m - b);
}


void scan_bench(int runs) {
    const std::vector<std::string> devices = {"--device", "addr=3,baud=9600", "--device", "addr=7,baud=9600"};
    std::vector<double> tool, session;
    for (int i = 0; i < runs; ++i) {
        SimProcess sim(devices);
        tool.push_back(time_ms([&] { run_tool({"scan", "--port", sim.link_path(), "--speed", "9600"}); }));
        CoreOnLine line(sim.link_path());
        line.ls.baud = 9600;
        AdrScor adr_scor{};
        ISearchView view;
        session.push_back(time_ms([&] { search_addresses(line.core, adr_scor, SearchMode::number, view); }));
    }
    const double t = median_of(tool), s = median_of(session);
    std::printf("torem scan --speed 9600: %8.1f ms, the session's number search %8.1f ms, ratio %.4f\n", t, s, t / s);
}
}  // namespace

int main(int argc, char* argv[]) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    for (const uint32_t baud : {9600u, 115200u}) read_bench(baud, runs);
    scan_bench(runs > 3 ? 3 : runs);
    return 0;
}
