#include "protocol/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

AppendFile::AppendFile(std::string what) : what_(std::move(what)) {}

AppendFile::~AppendFile() { close(); }

void AppendFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string AppendFile::open(const std::string& path) {
    // O_NONBLOCK: a FIFO without a reader fails with ENXIO instead of
    // holding the program before its window exists.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) return path + ": " + std::strerror(errno);
    // Lines are then written whole, waiting for a slow reader as before.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    close();
    fd_ = fd;
    path_ = path;
    failure_told_ = false;
    return {};
}

bool AppendFile::is_empty() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_size == 0;
}

void AppendFile::set_report(Report report) {
    report_ = std::move(report);
    if (report_ && !untold_.empty()) report_(std::exchange(untold_, {}));
}

void AppendFile::write(const std::string& text) {
    if (fd_ < 0) return;
    // A file removed with its folder still takes the lines, into nowhere.
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0) tell_failure(ENOENT);
    const char* p = text.data();
    size_t left = text.size();
    while (fd_ >= 0 && left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            tell_failure(n < 0 ? errno : ENOSPC);
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void AppendFile::tell_failure(int error) {
    const bool reader_gone = error == EPIPE;
    if (reader_gone) close();
    if (failure_told_) return;
    failure_told_ = true;
    std::string text = what_ + " " + path_ + ": запись не удалась: " + std::strerror(error);
    if (reader_gone) text += "; запись в него прекращена";
    if (report_)
        report_(text);
    else
        untold_ = text;
}
