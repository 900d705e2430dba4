/* SPDX-License-Identifier: BSD-3-Clause */
#ifndef TARQUELL_PIDFD_SYSCALLS_H
#define TARQUELL_PIDFD_SYSCALLS_H

/* The pidfd calls are made through syscall(): older C libraries (Debian
 * bullseye's) have no wrappers, and their headers predate the numbers,
 * which are the same on every architecture. Plain C, so that the tests'
 * fault shim intercepts the very numbers the module uses. */
#include <sys/syscall.h>

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif

#endif
