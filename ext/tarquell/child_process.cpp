// SPDX-License-Identifier: BSD-3-Clause
#include "child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "pidfd_syscalls.h"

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

// The child starts with no signal blocked and none ignored, whatever the
// host had set: Apache's workers ignore SIGXFSZ and SIGPIPE, and a tool
// that inherited that would write a short answer and carry on.
int prepare_attributes(posix_spawnattr_t& attr) {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    int rc = posix_spawnattr_setsigmask(&attr, &none);
    if (rc == 0) {
        rc = posix_spawnattr_setsigdefault(&attr, &all);
    }
    return rc == 0 ? posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) : rc;
}

int spawn(pid_t& pid, const char* const argv[], int stdout_fd, const Host& host) {
    static const char* const no_environment[] = {nullptr};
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
        const char* const* env = host.environment != nullptr ? host.environment : no_environment;
        // posix_spawn takes char* const[] for historical reasons; it writes nothing.
        rc = posix_spawn(&pid, argv[0], &actions, &attr, const_cast<char* const*>(argv),
                         const_cast<char* const*>(env));
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

// The child's exit status. With SIGCHLD ignored (PHP daemons that reap this
// way) the kernel reaps the child itself, and waitpid waits for it to end
// and then fails with ECHILD: it has ended, its status unknown. Linux
// reports nothing else but EINTR (retried) and EINVAL; any other failure is
// tried a few more times, since giving up would leave a zombie or a running
// child behind.
ChildEnd reap(pid_t pid) {
    int status = 0;
    int other_failures = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno == ECHILD) {
            return ChildEnd::status_lost;
        }
        if (errno != EINTR && ++other_failures > 3) {
            return ChildEnd::failed;
        }
    }
    return WIFSIGNALED(status) ? ChildEnd::signaled : ChildEnd::exited;
}

// A handle on the child that stays its own even once the kernel has reaped
// it, so that a kill can never reach a process that took over its number.
// -1 where the kernel (before 5.3), a seccomp profile or valgrind refuses.
int open_pidfd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

void kill_child(pid_t pid, int pidfd) {
    if (pidfd >= 0) {
        (void)::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    } else {
        (void)::kill(pid, SIGKILL);
    }
}

long long now_ms() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Sleeps in the kernel until the child ends or the time is up, without
// waking in steps. cannot_tell: poll failed, and the caller waits without a
// bound instead.
enum class Ended { yes, time_up, cannot_tell };
Ended wait_for_end(int pidfd, int time_limit_ms) {
    const long long deadline = now_ms() + time_limit_ms;
    while (true) {
        const long long left = deadline - now_ms();
        if (left <= 0) {
            return Ended::time_up;
        }
        struct pollfd p {};
        p.fd = pidfd;
        p.events = POLLIN;
        const int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
        if (rc > 0) {
            return Ended::yes;
        }
        if (rc < 0 && errno != EINTR) {
            return Ended::cannot_tell;
        }
    }
}

ChildEnd wait_bounded(pid_t pid, int pidfd, int time_limit_ms) {
    if (pidfd < 0) {
        return reap(pid);
    }
    if (wait_for_end(pidfd, time_limit_ms) == Ended::time_up) {
        kill_child(pid, pidfd);
        return reap(pid) == ChildEnd::failed ? ChildEnd::failed : ChildEnd::timed_out;
    }
    return reap(pid);
}

// The bound on what the child writes, set on it once it runs: posix_spawn
// has no attribute for it, and lowering this process's own limit would bind
// every thread of the host. A lower limit of the host's own stays.
bool limit_output(pid_t pid, const Host& host) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return false;
    }
    const rlim_t cap = static_cast<rlim_t>(host.output_limit);
    limit.rlim_max = std::min(limit.rlim_max, cap);
    limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
    // ESRCH: the child has already ended and been reaped (SIGCHLD ignored).
    return ::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0 || errno == ESRCH;
}

}  // namespace

off_t child_output_limit(const Host& host) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur < static_cast<rlim_t>(host.output_limit)) {
        return static_cast<off_t>(limit.rlim_cur);
    }
    return host.output_limit;
}

ChildEnd run_child(const char* const argv[], int stdout_fd, const Host& host) {
    // Where the platform makes the child by copying this process (valgrind
    // does, for one), a child that fails to exec would write a copy of
    // unflushed standard output into the file. Only stdout: flushing every
    // stream would wait for the lock of each, and a thread blocked reading
    // STDIN holds that one for as long as it waits.
    (void)std::fflush(stdout);
    pid_t pid = -1;
    if (spawn(pid, argv, stdout_fd, host) != 0) {
        return ChildEnd::failed;
    }
    const int pidfd = open_pidfd(pid);
    ChildEnd end = ChildEnd::failed;
    if (limit_output(pid, host)) {
        end = wait_bounded(pid, pidfd, host.time_limit_ms);
    } else {
        kill_child(pid, pidfd);
        (void)reap(pid);
    }
    if (pidfd >= 0) {
        ::close(pidfd);
    }
    return end;
}

}  // namespace tarquell
