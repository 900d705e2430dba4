// SPDX-License-Identifier: BSD-3-Clause
#include "child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

// glibc 2.34 can close a whole range in the child; Debian bullseye has 2.31.
#if defined(__GLIBC__)
#if __GLIBC_PREREQ(2, 34)
#define TARQUELL_SPAWN_CLOSEFROM 1
#endif
#endif

namespace tarquell {
namespace {

constexpr int first_inherited_fd = STDERR_FILENO + 1;

#ifndef TARQUELL_SPAWN_CLOSEFROM
// The C library cannot close a range in the child, so every descriptor open
// now above the standard streams gets its own close action. One opened by
// another thread after this listing is not covered unless it is
// close-on-exec; a close action for one closed meanwhile is harmless.
int close_each_open_fd(posix_spawn_file_actions_t& actions) {
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(fds);
        int rc = 0;
        while (const dirent* entry = ::readdir(fds)) {
            const int fd = std::atoi(entry->d_name);
            if (rc == 0 && fd >= first_inherited_fd && fd != own) {
                rc = posix_spawn_file_actions_addclose(&actions, fd);
            }
        }
        ::closedir(fds);
        return rc;
    }
    // No /proc (a bare chroot): ask the kernel about every possible number.
    struct rlimit limit {};
    const rlim_t top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
    for (rlim_t fd = first_inherited_fd; fd < top; ++fd) {
        if (::fcntl(static_cast<int>(fd), F_GETFD) >= 0) {
            const int rc = posix_spawn_file_actions_addclose(&actions, static_cast<int>(fd));
            if (rc != 0) {
                return rc;
            }
        }
    }
    return 0;
}
#endif

int close_inherited(posix_spawn_file_actions_t& actions) {
#ifdef TARQUELL_SPAWN_CLOSEFROM
    return posix_spawn_file_actions_addclosefrom_np(&actions, first_inherited_fd);
#else
    return close_each_open_fd(actions);
#endif
}

int prepare_files(posix_spawn_file_actions_t& actions, int stdout_fd) {
    int rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc == 0) {
        rc = posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
    }
    return rc == 0 ? close_inherited(actions) : rc;
}

// The child starts with no signal blocked, whatever the host had masked.
int prepare_attributes(posix_spawnattr_t& attr) {
    sigset_t none;
    sigemptyset(&none);
    int rc = posix_spawnattr_setsigmask(&attr, &none);
    return rc == 0 ? posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK) : rc;
}

// The exit status is never needed: both callers read what the child wrote.
// With SIGCHLD ignored (PHP daemons that reap this way) the kernel reaps the
// child itself, and waitpid waits for it to end and then fails with ECHILD:
// it has ended all the same. Linux reports nothing else but EINTR (retried)
// and EINVAL; any other failure is tried a few more times, since giving up
// would leave a zombie or a running child behind.
bool wait_ended(pid_t pid) {
    int status = 0;
    int other_failures = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno == ECHILD) {
            return true;
        }
        if (errno != EINTR && ++other_failures > 3) {
            return false;
        }
    }
    return true;
}

int spawn(pid_t& pid, const char* const argv[], int stdout_fd, const Host& host) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return -1;
    }
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    int rc = prepare_files(actions, stdout_fd);
    if (rc == 0) {
        rc = prepare_attributes(attr);
    }
    if (rc == 0) {
        EnvironmentLock lock(host);
        // posix_spawn takes char* const[] for historical reasons; it writes nothing.
        rc = posix_spawn(&pid, argv[0], &actions, &attr, const_cast<char* const*>(argv), environ);
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

}  // namespace

bool run_child(const char* const argv[], int stdout_fd, const Host& host) {
    // Where the platform makes the child by copying this process (valgrind
    // does, for one), a child that fails to exec would write a copy of
    // unflushed standard output into the file. Only stdout: flushing every
    // stream would wait for the lock of each, and a thread blocked reading
    // STDIN holds that one for as long as it waits.
    (void)std::fflush(stdout);
    pid_t pid = -1;
    return spawn(pid, argv, stdout_fd, host) == 0 && wait_ended(pid);
}

}  // namespace tarquell
