#pragma once
#include <dirent.h>
#include <unistd.h>

#include <string>

// How many of this process's descriptors are open on the file at path: shows
// whether something opened only for a query was closed again.
inline int descriptors_open_on(const std::string& path) {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    while (const dirent* entry = readdir(dir)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[4096];
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) ++count;
    }
    closedir(dir);
    return count;
}
