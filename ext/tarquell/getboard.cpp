#include "getboard.h"

#include <unistd.h>

#include <cstdio>

#include "output_parsers.h"
#include "scratch_output.h"

namespace {

bool get_board_serial_by_system(std::string& board_serial, const char* dir) {
    tarquell::ScratchOutput scratch(std::string(dir) + board_scratch_stem, board_scratch_suffix);
    // Deliberately the process's own stream, unflushed: under a web server it
    // never reaches the response.
    std::printf("dmidecode:%s", scratch.path().c_str());
    if (!scratch.created()) {
        return false;
    }
    // No shell: dir is only ever part of the scratch path. The exit status is
    // not examined; whatever the tool printed first is the answer.
    const char* const argv[] = {"dmidecode", "-s", "system-serial-number", nullptr};
    scratch.run(argv, true);
    // The first line is all that is read, so no more than one line is kept.
    tarquell::parse_board_serial(scratch.contents(tarquell::max_line_chars + 1), "", board_serial);
    return !board_serial.empty();
}

bool get_board_serial_number(std::string& board_serial, const char* dir) {
    return ::getuid() == 0 && get_board_serial_by_system(board_serial, dir);
}

}  // namespace

std::string getboardserial(const char* dir) {
    std::string board_serial;
    get_board_serial_number(board_serial, dir);
    return board_serial;
}
