// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_CHILD_PROCESS_H
#define TARQUELL_CHILD_PROCESS_H

#include <sys/types.h>

#include "host.h"

namespace tarquell {

// How one run of a child ended.
enum class ChildEnd {
    failed,       // not started, its bounds could not be set, or never waited for
    exited,       // ended on its own, whatever its exit status
    status_lost,  // ended, but SIGCHLD is ignored: the kernel reaped it unseen
    signaled,     // ended by a signal (SIGXFSZ at the output bound, say)
    timed_out,    // outlived the time bound: killed
};

// Runs the program at argv[0] (a path: no search) with the host's
// environment and waits for it to end, for at most host.time_limit_ms.
// Its standard output is stdout_fd, its standard error the host's, its
// standard input /dev/null, and it inherits no other descriptor: not the
// host's files or sockets, nor a php-fpm worker's listening socket (descriptor 9 in Debian 12's
// php-fpm 8.2, whose workers hold /dev/null at 0 to 2). It
// starts with no signal blocked and every signal at its default action, so
// that one the host ignores (SIGPIPE, SIGXFSZ) ends it as it would end any
// program. It may write no more than child_output_limit(host) bytes to a
// file. Every child started is waited for, or reaped by the kernel, before
// this returns.
ChildEnd run_child(const char* const argv[], int stdout_fd, const Host& host);

// The file-size limit the child runs under: host.output_limit, or this
// process's own limit where that is lower.
off_t child_output_limit(const Host& host);

}  // namespace tarquell

#endif
