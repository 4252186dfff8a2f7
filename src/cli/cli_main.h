#pragma once
#include <optional>

// torem VERB [options]: when the first argument names a verb, runs it
// without any window system and returns the exit status; otherwise returns
// nothing and the window starts as before.
std::optional<int> run_command_line_verb(int argc, char* argv[]);
