#pragma once
#include <sys/types.h>

#include <QString>
#include <chrono>
#include <string>
#include <vector>

// The real program as its own process, with its own configuration
// directory, on the offscreen platform.
struct ToolProcessOptions {
    std::vector<std::string> args;  // after the program's name
    std::string stdout_path;        // empty: inherited
    std::string stderr_path;        // empty: inherited
};
pid_t start_tool(const QString& config_home, const ToolProcessOptions& options = {});

// The exit status, or -1 when it did not exit by itself in time (then killed)
// or ended by a signal.
int wait_exit(pid_t pid, std::chrono::milliseconds timeout);

std::string file_text(const std::string& path);
