/*
 * Takes one verb from the command line to an exit status: the verb word, its options, a session
 * prepared from them, then the run function for that verb. Without a known verb as first argument
 * it returns nothing; once a verb is found each path gives a status, so a mistake in its options
 * does not start the window.
 */
#include "cli/cli_main.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_session.h"

namespace {
using VerbRun = int (*)(const CliOptions&, CliSession&, std::FILE*);

VerbRun run_of(Verb verb) {
    switch (verb) {
        case Verb::read: return run_read;
        case Verb::scan: return run_scan;
        case Verb::watch: return run_watch;
        case Verb::set: return run_set;
        case Verb::serve: return run_serve;
    }
    return run_read;
}

// A search's first interrupt ends it after the current address; for the
// other verbs the first one already stops at once.
int interrupts_to_halt(Verb verb) { return verb == Verb::scan ? 2 : 1; }
}  // namespace

std::optional<int> run_command_line_verb(int argc, char* argv[]) {
    if (argc < 2) return std::nullopt;
    const std::optional<Verb> verb = verb_named(argv[1]);
    if (!verb) return std::nullopt;

    const std::vector<std::string> words(argv + 2, argv + argc);
    std::string error;
    const std::optional<CliOptions> options = parse_verb_options(*verb, words, error);
    if (!options) {
        print_error_line(std::string(verb_name(*verb)) + ": " + error);
        return cli_status::bad_command_line;
    }
    // Help is answered before a session is built, so it does not depend on the settings file.
    if (options->help) {
        std::fputs(verb_usage(*verb).c_str(), stdout);
        return cli_status::done;
    }
    // Built before the session, which takes it by reference, and so destroyed after it.
    StopSignals signals(interrupts_to_halt(*verb));
    CliSession session(signals);
    if (!session.prepare(*options, error)) {
        print_error_line(error);
        return cli_status::bad_command_line;
    }
    return run_of(*verb)(*options, session, stdout);
}
