// fd_name.h - the one question the preloaded test libraries ask of a descriptor: is it
// open on a file whose name (without its directory) matches a pattern. Read from
// /proc/self/fd, so the program under test needs to know nothing of it.
#pragma once

#include <fnmatch.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

inline bool FileNameMatches(int fd, const char* pattern) {
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) return false;
    target[length] = '\0';
    const char* base = std::strrchr(target, '/');
    return fnmatch(pattern, base != nullptr ? base + 1 : target, 0) == 0;
}
