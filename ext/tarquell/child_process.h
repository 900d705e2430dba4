// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_CHILD_PROCESS_H
#define TARQUELL_CHILD_PROCESS_H

#include "host.h"

namespace tarquell {

// Runs the program at argv[0] (a path: no search) and waits for it. Its
// standard output is stdout_fd, its standard error the host's, its standard
// input /dev/null, and it inherits no other descriptor: not the host's files
// or sockets, and not a php-fpm worker's listening socket (descriptor 9 in
// Debian 12's php-fpm 8.2, whose workers hold /dev/null at 0 to 2). No
// signal is blocked in it. True when it was started and has ended, whatever
// its exit status.
bool run_child(const char* const argv[], int stdout_fd, const Host& host);

}  // namespace tarquell

#endif
