// SPDX-License-Identifier: BSD-3-Clause
#include "getboard.h"

#include <unistd.h>

#include <cstdio>

#include "output_parsers.h"
#include "scratch_output.h"
#include "tool_lookup.h"

namespace {

// The scratch file's preferred name, appended to dir: stem then suffix.
constexpr char board_scratch_stem[] = "dmidecode_result";
constexpr char board_scratch_suffix[] = ".txt";

// The process's own stream, not the interpreter's output: under a web server
// it never reaches the response. Flushed at once, so that it is written once
// where the call is, not again by both sides of a later fork(), and not lost
// when the process is killed.
void write_trace(const std::string& path) {
    std::printf("dmidecode:%s", path.c_str());
    (void)std::fflush(stdout);
}

bool get_board_serial_by_system(std::string& board_serial, const char* dir, const tarquell::Host& host) {
    tarquell::ScratchOutput scratch(std::string(dir) + board_scratch_stem, board_scratch_suffix, host);
    // Refused by the host (open_basedir): as if the call had not been made.
    if (scratch.refused()) {
        return false;
    }
    write_trace(scratch.path());
    if (!scratch.created()) {
        return false;
    }
    // No shell: dir is only ever part of the scratch path. The exit status is
    // not examined: whatever the tool printed first is the answer, unless it
    // was killed or reached the output bound before it ended. A tool found
    // nowhere prints nothing.
    const std::string tool = tarquell::find_tool("dmidecode", host);
    if (tool.empty()) {
        return false;
    }
    const char* const argv[] = {tool.c_str(), "-s", "system-serial-number", nullptr};
    if (!scratch.run(argv)) {
        return false;
    }
    // The first line is all that is read, so no more than one line is kept.
    tarquell::parse_board_serial(scratch.contents(tarquell::max_line_chars + 1), "", board_serial);
    return !board_serial.empty();
}

bool get_board_serial_number(std::string& board_serial, const char* dir, const tarquell::Host& host) {
    return ::getuid() == 0 && get_board_serial_by_system(board_serial, dir, host);
}

}  // namespace

std::string getboardserial(const char* dir, const tarquell::Host& host) {
    std::string board_serial;
    get_board_serial_number(board_serial, dir, host);
    return board_serial;
}

std::string getboardserial(const char* dir) {
    return getboardserial(dir, tarquell::Host{});
}
