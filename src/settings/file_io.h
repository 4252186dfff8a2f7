#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// File access for the settings file. Each call returns 0 or the errno of the
// step that failed.

// Larger files are refused (EFBIG) rather than read: no settings file is
// anywhere near this, and reading one would only tie up memory.
inline constexpr std::size_t max_settings_file_size = 4 * 1024 * 1024;

// Reads a regular file whole. Anything else (a directory, a FIFO, a device)
// is refused without blocking.
int read_whole_file(const std::string& path, std::string& bytes);

// Replaces the file's content so that a crash or a full disk at any moment
// leaves either the old file or the new one, never a part: the bytes go to a
// temporary file in the same directory, are flushed to disk, and the
// temporary file is renamed over the old one. The new file keeps the old
// one's permissions; a symbolic link is followed, not replaced. On failure
// the old file is untouched and the temporary file is removed.
int write_file_atomically(const std::string& path, std::string_view bytes);

// Creates the directory and any missing parents ("mkdir -p").
int make_directories(const std::string& dir);

// "a/b/c.ini" -> "a/b"; "c.ini" -> "."; "/c.ini" -> "/".
std::string parent_directory(const std::string& path);
