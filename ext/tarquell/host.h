// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_HOST_H
#define TARQUELL_HOST_H

#include <sys/types.h>

namespace tarquell {

// How long the firmware-table tool may run and how much it may write.
// Its real answers take milliseconds and a few kilobytes; past either
// bound it is killed and the call answers "".
constexpr int tool_time_limit_ms = 10000;
constexpr off_t tool_output_limit = off_t{1} << 20;

// What the interpreter hosting the probes tells them. The defaults fit a
// plain single-threaded process, which is what the probes see outside PHP.
struct Host {
    // Where a relative scratch path is resolved: a thread-safe PHP keeps a
    // working directory per thread that the process's own does not follow.
    // Null or empty: the process's working directory.
    const char* working_dir = nullptr;
    // The environment the tool runs with, and whose PATH the lookup
    // searches (a null-terminated "NAME=value" list). PHP passes the one its
    // process had at startup, so nothing a script sets with putenv() ever
    // chooses or reaches the program that runs as root. Null: an empty
    // environment, PATH unset.
    const char* const* environment = nullptr;
    // The tool's bounds; only tests pass shorter ones.
    int time_limit_ms = tool_time_limit_ms;
    off_t output_limit = tool_output_limit;
    // Asked, when set, before a scratch file is made: may a file be created
    // in this directory? The path is that of the directory handle that was
    // opened (see directory_path), so what is judged is where the file
    // would really go. Only where the directory cannot be opened (and
    // nothing is created anyway) is it the scratch path as given. The host
    // may report its refusal (PHP's open_basedir warning).
    bool (*allows_path)(const char* path, void* context) = nullptr;
    void* context = nullptr;
};

}  // namespace tarquell

#endif
