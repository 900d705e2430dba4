// SPDX-License-Identifier: BSD-3-Clause
// Wrappers of the C library functions the probes call, each able to fail its
// nth call while armed (see fault_shim.h). Nothing here is in the module: a
// test program links these definitions in, which puts them in front of the C
// library for the probe code linked into it, or LD_PRELOAD puts them in front
// of it for a PHP that loads the module as released.
//
// A failed call does what the kernel does when it reports the error: nothing,
// except for close() and the destroy calls, which release what they were
// given and then report the error (Linux frees a descriptor even when close
// fails, so a caller must never close it again). posix_spawn and its helpers
// return the error instead of setting errno.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fault_shim.h"
#include "pidfd_syscalls.h"

enum {
    CAN_EAGAIN = 1,      // EAGAIN is among the errors the call reports
    SURVIVES_EINTR = 2,  // interrupted, correct code still gets the answer
    // ESRCH: the child has already ended and been reaped (SIGCHLD ignored);
    // correct code goes on to collect its output
    CHILD_GONE = 4,
};

enum fn {
    FN_OPEN,
    FN_OPENAT,
    FN_STAT,
    FN_LSTAT,
    FN_FSTAT,
    FN_FSTATAT,
    FN_STATX,
    FN_STATFS,
    FN_FSTATFS,
    FN_ACCESS,
    FN_FACCESSAT,
    FN_FCNTL,
    FN_GETRANDOM,
    FN_READLINK,
    FN_READLINKAT,
    FN_SOCKET,
    FN_IOCTL,
    FN_POSIX_SPAWN,
    FN_POSIX_SPAWNP,
    FN_FA_INIT,
    FN_FA_DESTROY,
    FN_FA_ADDOPEN,
    FN_FA_ADDDUP2,
    FN_FA_ADDCLOSE,
    FN_FA_ADDCLOSEFROM,
    FN_ATTR_INIT,
    FN_ATTR_DESTROY,
    FN_ATTR_SETFLAGS,
    FN_ATTR_SETSIGMASK,
    FN_ATTR_SETSIGDEFAULT,
    FN_WAITPID,
    FN_WAIT4,
    FN_WAITID,
    FN_READ,
    FN_PREAD,
    FN_LSEEK,
    FN_POLL,
    FN_PIPE,
    FN_PIPE2,
    FN_DUP,
    FN_DUP2,
    FN_DUP3,
    FN_UNLINKAT,
    FN_UNLINK,
    FN_CLOSE,
    FN_OPENDIR,
    FN_FDOPENDIR,
    FN_READDIR,
    FN_CLOSEDIR,
    FN_FFLUSH,
    FN_PRINTF,
    FN_KILL,
    FN_FALLOCATE,
    FN_PRLIMIT,
    FN_PIDFD_OPEN,
    FN_PIDFD_SEND_SIGNAL,
    FN_COUNT
};

// Why these survive EINTR: waiting for the child and reading its output
// block, so a signal (a PHP timeout's, another child's SIGCHLD) does
// interrupt them, and repeating them is harmless; an open can block on a
// network or FUSE file system and fails having made nothing, so repeating
// it is harmless too; close has released the descriptor whatever it
// reports, so there is nothing to repeat and nothing lost.
static const struct {
    const char* name;
    unsigned flags;
} fns[FN_COUNT] = {
    [FN_OPEN] = {"open", CAN_EAGAIN | SURVIVES_EINTR},
    [FN_OPENAT] = {"openat", CAN_EAGAIN | SURVIVES_EINTR},
    [FN_STAT] = {"stat", 0},
    [FN_LSTAT] = {"lstat", 0},
    [FN_FSTAT] = {"fstat", 0},
    [FN_FSTATAT] = {"fstatat", 0},
    [FN_STATX] = {"statx", 0},
    [FN_STATFS] = {"statfs", 0},
    [FN_FSTATFS] = {"fstatfs", 0},
    [FN_ACCESS] = {"access", 0},
    [FN_FACCESSAT] = {"faccessat", 0},
    [FN_FCNTL] = {"fcntl", CAN_EAGAIN},
    [FN_GETRANDOM] = {"getrandom", CAN_EAGAIN},
    [FN_READLINK] = {"readlink", 0},
    [FN_READLINKAT] = {"readlinkat", 0},
    [FN_SOCKET] = {"socket", 0},
    [FN_IOCTL] = {"ioctl", 0},
    [FN_POSIX_SPAWN] = {"posix_spawn", CAN_EAGAIN},
    [FN_POSIX_SPAWNP] = {"posix_spawnp", CAN_EAGAIN},
    [FN_FA_INIT] = {"posix_spawn_file_actions_init", 0},
    [FN_FA_DESTROY] = {"posix_spawn_file_actions_destroy", 0},
    [FN_FA_ADDOPEN] = {"posix_spawn_file_actions_addopen", 0},
    [FN_FA_ADDDUP2] = {"posix_spawn_file_actions_adddup2", 0},
    [FN_FA_ADDCLOSE] = {"posix_spawn_file_actions_addclose", 0},
    [FN_FA_ADDCLOSEFROM] = {"posix_spawn_file_actions_addclosefrom_np", 0},
    [FN_ATTR_INIT] = {"posix_spawnattr_init", 0},
    [FN_ATTR_DESTROY] = {"posix_spawnattr_destroy", 0},
    [FN_ATTR_SETFLAGS] = {"posix_spawnattr_setflags", 0},
    [FN_ATTR_SETSIGMASK] = {"posix_spawnattr_setsigmask", 0},
    [FN_ATTR_SETSIGDEFAULT] = {"posix_spawnattr_setsigdefault", 0},
    [FN_WAITPID] = {"waitpid", SURVIVES_EINTR},
    [FN_WAIT4] = {"wait4", SURVIVES_EINTR},
    [FN_WAITID] = {"waitid", SURVIVES_EINTR},
    [FN_READ] = {"read", CAN_EAGAIN | SURVIVES_EINTR},
    [FN_PREAD] = {"pread", CAN_EAGAIN | SURVIVES_EINTR},
    [FN_LSEEK] = {"lseek", 0},
    [FN_POLL] = {"poll", CAN_EAGAIN | SURVIVES_EINTR},
    [FN_PIPE] = {"pipe", 0},
    [FN_PIPE2] = {"pipe2", 0},
    [FN_DUP] = {"dup", 0},
    [FN_DUP2] = {"dup2", 0},
    [FN_DUP3] = {"dup3", 0},
    [FN_UNLINKAT] = {"unlinkat", 0},
    [FN_UNLINK] = {"unlink", 0},
    [FN_CLOSE] = {"close", SURVIVES_EINTR},
    [FN_OPENDIR] = {"opendir", 0},
    [FN_FDOPENDIR] = {"fdopendir", 0},
    [FN_READDIR] = {"readdir", 0},
    [FN_CLOSEDIR] = {"closedir", 0},
    [FN_FFLUSH] = {"fflush", CAN_EAGAIN},
    [FN_PRINTF] = {"printf", CAN_EAGAIN},
    [FN_KILL] = {"kill", 0},
    [FN_FALLOCATE] = {"fallocate", SURVIVES_EINTR},
    [FN_PRLIMIT] = {"prlimit", CHILD_GONE},
    // Reached through syscall(); both can only be refused, never interrupted,
    // and a refused pidfd leaves the wait unbounded but right.
    [FN_PIDFD_OPEN] = {"pidfd_open", SURVIVES_EINTR},
    [FN_PIDFD_SEND_SIGNAL] = {"pidfd_send_signal", 0},
};

static const struct {
    const char* name;
    int value;
} errors[] = {
    {"EINTR", EINTR},   {"EIO", EIO},       {"ENOMEM", ENOMEM}, {"EMFILE", EMFILE},
    {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EAGAIN", EAGAIN}, {"ESRCH", ESRCH},
};
#define ERROR_COUNT (sizeof errors / sizeof errors[0])

#define MAX_CALLS 8192

// One armed stretch. The probes are driven from one thread at a time.
static struct {
    int armed;
    const char* scope;  // file name of the object whose calls count; null: every call
    char scope_name[256];
    int fail_fn;  // -1: count only
    int fail_nth;
    int fail_error;
    int seen;  // calls of fail_fn so far
    int injected;
    int bad_closes;
    size_t calls;
    const char* call[MAX_CALLS];
    int log_fd;
    int no_tmpfile;         // errno of every O_TMPFILE open, as where there are none; 0: off
    int low_room;           // statfs and fstatfs report almost no free blocks
    int no_pidfd;           // every pidfd_open is refused, as by a kernel without it
    unsigned foreign_uid;   // added to the owner fstat reports of a regular file
    unsigned foreign_mode;  // added to its mode bits
    const char* replacement;  // bytes of the file renamed over the next exclusive create
} state = {.fail_fn = -1, .log_fd = -1};

static int fn_index(const char* name) {
    for (int i = 0; i < FN_COUNT; ++i) {
        if (strcmp(fns[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

static const char* error_name(int value) {
    for (size_t i = 0; i < ERROR_COUNT; ++i) {
        if (errors[i].value == value) {
            return errors[i].name;
        }
    }
    return "?";
}

static int applies(int fn, int error) {
    if (error == ESRCH) {
        return (fns[fn].flags & CHILD_GONE) != 0;
    }
    return error != EAGAIN || (fns[fn].flags & CAN_EAGAIN);
}

static int survives(int fn, int error) {
    return (error == EINTR && (fns[fn].flags & SURVIVES_EINTR)) || (error == ESRCH && (fns[fn].flags & CHILD_GONE));
}

// The log is written with the bare system call: no wrapper, no stdio.
static void log_text(const char* text) {
    if (state.log_fd >= 0) {
        (void)syscall(SYS_write, state.log_fd, text, strlen(text));
    }
}

// "call NAME ERR,ERR,... [survives-eintr]": the errors it is failed with.
static void log_call(int fn) {
    char line[256];
    size_t n = (size_t)snprintf(line, sizeof line, "call %s ", fns[fn].name);
    const char* separator = "";
    for (size_t i = 0; i < ERROR_COUNT && n < sizeof line; ++i) {
        if (applies(fn, errors[i].value)) {
            n += (size_t)snprintf(line + n, sizeof line - n, "%s%s", separator, errors[i].name);
            separator = ",";
        }
    }
    if (n < sizeof line) {
        snprintf(line + n, sizeof line - n, "%s%s\n", survives(fn, EINTR) ? " survives-eintr" : "",
                 survives(fn, ESRCH) ? " survives-esrch" : "");
    }
    log_text(line);
}

static int counted(const void* caller) {
    if (!state.armed) {
        return 0;
    }
    if (state.scope == NULL) {
        return 1;
    }
    Dl_info info;
    if (dladdr(caller, &info) == 0 || info.dli_fname == NULL) {
        return 0;
    }
    const char* slash = strrchr(info.dli_fname, '/');
    return strcmp(slash != NULL ? slash + 1 : info.dli_fname, state.scope) == 0;
}

// The error this call fails with, or 0; *is_counted says whether it counted.
static int fault(int fn, const void* caller, int* is_counted) {
    const int c = counted(caller);
    if (is_counted != NULL) {
        *is_counted = c;
    }
    if (!c) {
        return 0;
    }
    if (state.calls < MAX_CALLS) {
        state.call[state.calls++] = fns[fn].name;
    }
    if (fn == state.fail_fn && ++state.seen == state.fail_nth) {
        state.injected = 1;
        char line[128];
        snprintf(line, sizeof line, "fail %s %d %s\n", fns[fn].name, state.fail_nth,
                 error_name(state.fail_error));
        log_text(line);
        return state.fail_error;
    }
    log_call(fn);
    return 0;
}

void tq_fault_arm(const char* function, int nth, int error) {
    state.fail_fn = function != NULL ? fn_index(function) : -1;
    state.fail_nth = nth;
    state.fail_error = error;
    state.seen = 0;
    state.injected = 0;
    state.bad_closes = 0;
    state.calls = 0;
    state.armed = 1;
}

void tq_fault_no_tmpfile(int error) {
    state.no_tmpfile = error;
}

void tq_fault_low_room(int on) {
    state.low_room = on;
}

// Few enough free blocks for any block size that the probes reserve their
// room; f_blocks stays as it is, so the file system still counts blocks.
static void as_low_on_room(const void* caller, int rc, struct statfs* st) {
    if (rc == 0 && state.low_room && counted(caller)) {
        st->f_bfree = st->f_bfree < 2 ? st->f_bfree : 2;
        st->f_bavail = st->f_bavail < 2 ? st->f_bavail : 2;
    }
}
static void as_low_on_room64(const void* caller, int rc, struct statfs64* st) {
    if (rc == 0 && state.low_room && counted(caller)) {
        st->f_bfree = st->f_bfree < 2 ? st->f_bfree : 2;
        st->f_bavail = st->f_bavail < 2 ? st->f_bavail : 2;
    }
}

void tq_fault_no_pidfd(int on) {
    state.no_pidfd = on;
}

void tq_fault_foreign_files(unsigned uid_delta, unsigned mode_bits) {
    state.foreign_uid = uid_delta;
    state.foreign_mode = mode_bits;
}

// What a file system that maps owners or modes (NFS with root squashed, a
// CIFS or vfat mount's uid= and file_mode=) shows of a file just made.
static void as_foreign(const void* caller, int rc, uid_t* uid, mode_t* mode) {
    if (rc == 0 && S_ISREG(*mode) && counted(caller)) {
        *uid += state.foreign_uid;
        *mode |= state.foreign_mode;
    }
}

void tq_fault_replace_created(const char* bytes) {
    state.replacement = bytes;
}

// Another file with the given bytes, renamed over the name that was just
// created exclusively; once. Raw system calls: none of them is the probes'.
static void replace_created(const void* caller, int rc, int dir, const char* path, int flags) {
    if (state.replacement == NULL || rc < 0 || (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL) ||
        !counted(caller)) {
        return;
    }
    const char* bytes = state.replacement;
    state.replacement = NULL;
    char other[4096];
    snprintf(other, sizeof other, "%s.replacement", path);
    const int fd = (int)syscall(SYS_openat, dir, other, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)syscall(SYS_write, fd, bytes, strlen(bytes));
        (void)syscall(SYS_close, fd);
        (void)syscall(SYS_renameat2, dir, other, dir, path, 0);
    }
}

void tq_fault_disarm(void) {
    state.armed = 0;
}

size_t tq_fault_calls(void) {
    return state.calls;
}
const char* tq_fault_call(size_t i) {
    return i < state.calls ? state.call[i] : NULL;
}
int tq_fault_injected(void) {
    return state.injected;
}
int tq_fault_bad_closes(void) {
    return state.bad_closes;
}
size_t tq_fault_errors(void) {
    return ERROR_COUNT;
}
const char* tq_fault_error_name(size_t i) {
    return i < ERROR_COUNT ? errors[i].name : NULL;
}
int tq_fault_error_value(size_t i) {
    return i < ERROR_COUNT ? errors[i].value : 0;
}
int tq_fault_applies(const char* function, int error) {
    const int fn = fn_index(function);
    return fn >= 0 && applies(fn, error);
}
int tq_fault_must_survive(const char* function, int error) {
    const int fn = fn_index(function);
    return fn >= 0 && survives(fn, error);
}

// Preloaded: armed from the start by the environment, which is then cleared
// of these settings so that the programs the probes start run without them.
__attribute__((constructor)) static void arm_from_environment(void) {
    const char* scope = getenv("TQ_FAULT_SCOPE");
    if (scope == NULL) {
        return;
    }
    snprintf(state.scope_name, sizeof state.scope_name, "%s", scope);
    const char* log = getenv("TQ_FAULT_LOG");
    if (log != NULL) {
        state.log_fd =
            (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    const char* plan = getenv("TQ_FAULT_FAIL");  // FUNCTION:N:ERRNO-NAME
    char function[64] = "";
    int nth = 0;
    int error = 0;
    if (plan != NULL) {
        char name[16] = "";
        if (sscanf(plan, "%63[^:]:%d:%15s", function, &nth, name) != 3 || fn_index(function) < 0) {
            log_text("error: TQ_FAULT_FAIL is not FUNCTION:N:ERRNO-NAME\n");
        }
        for (size_t i = 0; i < ERROR_COUNT; ++i) {
            if (strcmp(errors[i].name, name) == 0) {
                error = errors[i].value;
            }
        }
        if (error == 0) {
            log_text("error: unknown errno name in TQ_FAULT_FAIL\n");
        }
    }
    const char* no_tmpfile = getenv("TQ_FAULT_NO_TMPFILE");  // ERRNO-NAME
    if (no_tmpfile != NULL) {
        static const struct {
            const char* name;
            int value;
        } refusals[] = {{"EOPNOTSUPP", EOPNOTSUPP}, {"EISDIR", EISDIR}, {"EINVAL", EINVAL}};
        for (size_t i = 0; i < sizeof refusals / sizeof refusals[0]; ++i) {
            if (strcmp(refusals[i].name, no_tmpfile) == 0) {
                state.no_tmpfile = refusals[i].value;
            }
        }
        if (state.no_tmpfile == 0) {
            log_text("error: TQ_FAULT_NO_TMPFILE is not EOPNOTSUPP, EISDIR or EINVAL\n");
        }
    }
    unsetenv("TQ_FAULT_NO_TMPFILE");
    unsetenv("LD_PRELOAD");
    unsetenv("TQ_FAULT_SCOPE");
    unsetenv("TQ_FAULT_LOG");
    unsetenv("TQ_FAULT_FAIL");
    tq_fault_arm(plan != NULL ? function : NULL, nth, error);
    state.scope = state.scope_name;
}

// The next definition of the wrapped symbol: the C library's, or a
// sanitizer's interceptor in front of it.
#define NEXT(name)                                                \
    static __typeof__(&name) next_##name;                         \
    if (next_##name == NULL) {                                    \
        next_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name); \
    }

#define FAIL_ERRNO(fn, value)                                        \
    do {                                                             \
        const int e_ = fault(fn, __builtin_return_address(0), NULL); \
        if (e_ != 0) {                                               \
            errno = e_;                                              \
            return value;                                            \
        }                                                            \
    } while (0)

#define FAIL_RETURN(fn)                                              \
    do {                                                             \
        const int e_ = fault(fn, __builtin_return_address(0), NULL); \
        if (e_ != 0) {                                               \
            return e_;                                               \
        }                                                            \
    } while (0)

// A file system without unnamed files, for the probes' calls.
#define REFUSE_TMPFILE(flags)                                                                              \
    do {                                                                                                   \
        if (state.no_tmpfile && ((flags)&O_TMPFILE) == O_TMPFILE && counted(__builtin_return_address(0))) { \
            errno = state.no_tmpfile;                                                                      \
            return -1;                                                                                     \
        }                                                                                                  \
    } while (0)

#define NEEDS_MODE(flags) (((flags)&O_CREAT) != 0 || ((flags)&O_TMPFILE) == O_TMPFILE)
#define MODE_ARG(last, flags)      \
    mode_t mode = 0;               \
    if (NEEDS_MODE(flags)) {       \
        va_list ap;                \
        va_start(ap, last);        \
        mode = va_arg(ap, mode_t); \
        va_end(ap);                \
    }

// What the fortified headers call instead; not declared without them.
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dir, const char* path, int flags);
int __openat64_2(int dir, const char* path, int flags);
ssize_t __read_chk(int fd, void* buf, size_t n, size_t buflen);
ssize_t __pread_chk(int fd, void* buf, size_t n, off_t offset, size_t buflen);
ssize_t __pread64_chk(int fd, void* buf, size_t n, off64_t offset, size_t buflen);
ssize_t __readlink_chk(const char* path, char* buf, size_t n, size_t buflen);
ssize_t __readlinkat_chk(int dir, const char* path, char* buf, size_t n, size_t buflen);
int __printf_chk(int flag, const char* format, ...);
int __vprintf_chk(int flag, const char* format, va_list ap);

int open(const char* path, int flags, ...) {
    MODE_ARG(flags, flags)
    FAIL_ERRNO(FN_OPEN, -1);
    NEXT(open)
    return next_open(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
    MODE_ARG(flags, flags)
    FAIL_ERRNO(FN_OPEN, -1);
    NEXT(open64)
    return next_open64(path, flags, mode);
}
int __open_2(const char* path, int flags) {
    FAIL_ERRNO(FN_OPEN, -1);
    NEXT(__open_2)
    return next___open_2(path, flags);
}
int __open64_2(const char* path, int flags) {
    FAIL_ERRNO(FN_OPEN, -1);
    NEXT(__open64_2)
    return next___open64_2(path, flags);
}
int openat(int dir, const char* path, int flags, ...) {
    MODE_ARG(flags, flags)
    FAIL_ERRNO(FN_OPENAT, -1);
    REFUSE_TMPFILE(flags);
    NEXT(openat)
    const int rc = next_openat(dir, path, flags, mode);
    replace_created(__builtin_return_address(0), rc, dir, path, flags);
    return rc;
}
int openat64(int dir, const char* path, int flags, ...) {
    MODE_ARG(flags, flags)
    FAIL_ERRNO(FN_OPENAT, -1);
    REFUSE_TMPFILE(flags);
    NEXT(openat64)
    const int rc = next_openat64(dir, path, flags, mode);
    replace_created(__builtin_return_address(0), rc, dir, path, flags);
    return rc;
}
int __openat_2(int dir, const char* path, int flags) {
    FAIL_ERRNO(FN_OPENAT, -1);
    NEXT(__openat_2)
    return next___openat_2(dir, path, flags);
}
int __openat64_2(int dir, const char* path, int flags) {
    FAIL_ERRNO(FN_OPENAT, -1);
    NEXT(__openat64_2)
    return next___openat64_2(dir, path, flags);
}

int stat(const char* restrict path, struct stat* restrict st) {
    FAIL_ERRNO(FN_STAT, -1);
    NEXT(stat)
    return next_stat(path, st);
}
int stat64(const char* restrict path, struct stat64* restrict st) {
    FAIL_ERRNO(FN_STAT, -1);
    NEXT(stat64)
    return next_stat64(path, st);
}
int lstat(const char* restrict path, struct stat* restrict st) {
    FAIL_ERRNO(FN_LSTAT, -1);
    NEXT(lstat)
    return next_lstat(path, st);
}
int lstat64(const char* restrict path, struct stat64* restrict st) {
    FAIL_ERRNO(FN_LSTAT, -1);
    NEXT(lstat64)
    return next_lstat64(path, st);
}
int fstat(int fd, struct stat* st) {
    FAIL_ERRNO(FN_FSTAT, -1);
    NEXT(fstat)
    const int rc = next_fstat(fd, st);
    as_foreign(__builtin_return_address(0), rc, &st->st_uid, &st->st_mode);
    return rc;
}
int fstat64(int fd, struct stat64* st) {
    FAIL_ERRNO(FN_FSTAT, -1);
    NEXT(fstat64)
    const int rc = next_fstat64(fd, st);
    as_foreign(__builtin_return_address(0), rc, &st->st_uid, &st->st_mode);
    return rc;
}
int fstatat(int dir, const char* restrict path, struct stat* restrict st, int flags) {
    FAIL_ERRNO(FN_FSTATAT, -1);
    NEXT(fstatat)
    return next_fstatat(dir, path, st, flags);
}
int fstatat64(int dir, const char* restrict path, struct stat64* restrict st, int flags) {
    FAIL_ERRNO(FN_FSTATAT, -1);
    NEXT(fstatat64)
    return next_fstatat64(dir, path, st, flags);
}
int statx(int dir, const char* restrict path, int flags, unsigned int mask, struct statx* restrict st) {
    FAIL_ERRNO(FN_STATX, -1);
    NEXT(statx)
    return next_statx(dir, path, flags, mask, st);
}
int statfs(const char* path, struct statfs* st) {
    FAIL_ERRNO(FN_STATFS, -1);
    NEXT(statfs)
    const int rc = next_statfs(path, st);
    as_low_on_room(__builtin_return_address(0), rc, st);
    return rc;
}
int statfs64(const char* path, struct statfs64* st) {
    FAIL_ERRNO(FN_STATFS, -1);
    NEXT(statfs64)
    const int rc = next_statfs64(path, st);
    as_low_on_room64(__builtin_return_address(0), rc, st);
    return rc;
}
int fstatfs(int fd, struct statfs* st) {
    FAIL_ERRNO(FN_FSTATFS, -1);
    NEXT(fstatfs)
    const int rc = next_fstatfs(fd, st);
    as_low_on_room(__builtin_return_address(0), rc, st);
    return rc;
}
int fstatfs64(int fd, struct statfs64* st) {
    FAIL_ERRNO(FN_FSTATFS, -1);
    NEXT(fstatfs64)
    const int rc = next_fstatfs64(fd, st);
    as_low_on_room64(__builtin_return_address(0), rc, st);
    return rc;
}
int access(const char* path, int how) {
    FAIL_ERRNO(FN_ACCESS, -1);
    NEXT(access)
    return next_access(path, how);
}
int faccessat(int dir, const char* path, int how, int flags) {
    FAIL_ERRNO(FN_FACCESSAT, -1);
    NEXT(faccessat)
    return next_faccessat(dir, path, how, flags);
}

// fcntl and ioctl take one optional word; passing it on unread is what the C
// library's own wrappers do.
int fcntl(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    FAIL_ERRNO(FN_FCNTL, -1);
    NEXT(fcntl)
    return next_fcntl(fd, cmd, arg);
}
int fcntl64(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    FAIL_ERRNO(FN_FCNTL, -1);
    NEXT(fcntl64)
    return next_fcntl64(fd, cmd, arg);
}
int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    FAIL_ERRNO(FN_IOCTL, -1);
    NEXT(ioctl)
    return next_ioctl(fd, request, arg);
}

ssize_t getrandom(void* buf, size_t n, unsigned int flags) {
    FAIL_ERRNO(FN_GETRANDOM, -1);
    NEXT(getrandom)
    return next_getrandom(buf, n, flags);
}
ssize_t readlink(const char* restrict path, char* restrict buf, size_t n) {
    FAIL_ERRNO(FN_READLINK, -1);
    NEXT(readlink)
    return next_readlink(path, buf, n);
}
ssize_t __readlink_chk(const char* path, char* buf, size_t n, size_t buflen) {
    FAIL_ERRNO(FN_READLINK, -1);
    NEXT(__readlink_chk)
    return next___readlink_chk(path, buf, n, buflen);
}
ssize_t readlinkat(int dir, const char* restrict path, char* restrict buf, size_t n) {
    FAIL_ERRNO(FN_READLINKAT, -1);
    NEXT(readlinkat)
    return next_readlinkat(dir, path, buf, n);
}
ssize_t __readlinkat_chk(int dir, const char* path, char* buf, size_t n, size_t buflen) {
    FAIL_ERRNO(FN_READLINKAT, -1);
    NEXT(__readlinkat_chk)
    return next___readlinkat_chk(dir, path, buf, n, buflen);
}
int socket(int domain, int type, int protocol) {
    FAIL_ERRNO(FN_SOCKET, -1);
    NEXT(socket)
    return next_socket(domain, type, protocol);
}

int posix_spawn(pid_t* restrict pid, const char* restrict path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* restrict attr, char* const argv[restrict],
                char* const envp[restrict]) {
    FAIL_RETURN(FN_POSIX_SPAWN);
    NEXT(posix_spawn)
    return next_posix_spawn(pid, path, actions, attr, argv, envp);
}
int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
    FAIL_RETURN(FN_POSIX_SPAWNP);
    NEXT(posix_spawnp)
    return next_posix_spawnp(pid, file, actions, attr, argv, envp);
}
int posix_spawn_file_actions_init(posix_spawn_file_actions_t* actions) {
    FAIL_RETURN(FN_FA_INIT);
    NEXT(posix_spawn_file_actions_init)
    return next_posix_spawn_file_actions_init(actions);
}
int posix_spawn_file_actions_destroy(posix_spawn_file_actions_t* actions) {
    const int e = fault(FN_FA_DESTROY, __builtin_return_address(0), NULL);
    NEXT(posix_spawn_file_actions_destroy)
    const int rc = next_posix_spawn_file_actions_destroy(actions);
    return e != 0 ? e : rc;
}
int posix_spawn_file_actions_addopen(posix_spawn_file_actions_t* restrict actions, int fd,
                                     const char* restrict path, int flags, mode_t mode) {
    FAIL_RETURN(FN_FA_ADDOPEN);
    NEXT(posix_spawn_file_actions_addopen)
    return next_posix_spawn_file_actions_addopen(actions, fd, path, flags, mode);
}
int posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t* actions, int fd, int new_fd) {
    FAIL_RETURN(FN_FA_ADDDUP2);
    NEXT(posix_spawn_file_actions_adddup2)
    return next_posix_spawn_file_actions_adddup2(actions, fd, new_fd);
}
int posix_spawn_file_actions_addclose(posix_spawn_file_actions_t* actions, int fd) {
    FAIL_RETURN(FN_FA_ADDCLOSE);
    NEXT(posix_spawn_file_actions_addclose)
    return next_posix_spawn_file_actions_addclose(actions, fd);
}
int posix_spawn_file_actions_addclosefrom_np(posix_spawn_file_actions_t* actions, int from) {
    FAIL_RETURN(FN_FA_ADDCLOSEFROM);
    NEXT(posix_spawn_file_actions_addclosefrom_np)
    return next_posix_spawn_file_actions_addclosefrom_np(actions, from);
}
int posix_spawnattr_init(posix_spawnattr_t* attr) {
    FAIL_RETURN(FN_ATTR_INIT);
    NEXT(posix_spawnattr_init)
    return next_posix_spawnattr_init(attr);
}
int posix_spawnattr_destroy(posix_spawnattr_t* attr) {
    const int e = fault(FN_ATTR_DESTROY, __builtin_return_address(0), NULL);
    NEXT(posix_spawnattr_destroy)
    const int rc = next_posix_spawnattr_destroy(attr);
    return e != 0 ? e : rc;
}
int posix_spawnattr_setflags(posix_spawnattr_t* attr, short flags) {
    FAIL_RETURN(FN_ATTR_SETFLAGS);
    NEXT(posix_spawnattr_setflags)
    return next_posix_spawnattr_setflags(attr, flags);
}
int posix_spawnattr_setsigmask(posix_spawnattr_t* restrict attr, const sigset_t* restrict mask) {
    FAIL_RETURN(FN_ATTR_SETSIGMASK);
    NEXT(posix_spawnattr_setsigmask)
    return next_posix_spawnattr_setsigmask(attr, mask);
}
int posix_spawnattr_setsigdefault(posix_spawnattr_t* restrict attr, const sigset_t* restrict set) {
    FAIL_RETURN(FN_ATTR_SETSIGDEFAULT);
    NEXT(posix_spawnattr_setsigdefault)
    return next_posix_spawnattr_setsigdefault(attr, set);
}

pid_t waitpid(pid_t pid, int* status, int options) {
    FAIL_ERRNO(FN_WAITPID, -1);
    NEXT(waitpid)
    return next_waitpid(pid, status, options);
}
pid_t wait4(pid_t pid, int* status, int options, struct rusage* usage) {
    FAIL_ERRNO(FN_WAIT4, -1);
    NEXT(wait4)
    return next_wait4(pid, status, options, usage);
}
int waitid(idtype_t type, id_t id, siginfo_t* info, int options) {
    FAIL_ERRNO(FN_WAITID, -1);
    NEXT(waitid)
    return next_waitid(type, id, info, options);
}

ssize_t read(int fd, void* buf, size_t n) {
    FAIL_ERRNO(FN_READ, -1);
    NEXT(read)
    return next_read(fd, buf, n);
}
ssize_t __read_chk(int fd, void* buf, size_t n, size_t buflen) {
    FAIL_ERRNO(FN_READ, -1);
    NEXT(__read_chk)
    return next___read_chk(fd, buf, n, buflen);
}
ssize_t pread(int fd, void* buf, size_t n, off_t offset) {
    FAIL_ERRNO(FN_PREAD, -1);
    NEXT(pread)
    return next_pread(fd, buf, n, offset);
}
ssize_t pread64(int fd, void* buf, size_t n, off64_t offset) {
    FAIL_ERRNO(FN_PREAD, -1);
    NEXT(pread64)
    return next_pread64(fd, buf, n, offset);
}
ssize_t __pread_chk(int fd, void* buf, size_t n, off_t offset, size_t buflen) {
    FAIL_ERRNO(FN_PREAD, -1);
    NEXT(__pread_chk)
    return next___pread_chk(fd, buf, n, offset, buflen);
}
ssize_t __pread64_chk(int fd, void* buf, size_t n, off64_t offset, size_t buflen) {
    FAIL_ERRNO(FN_PREAD, -1);
    NEXT(__pread64_chk)
    return next___pread64_chk(fd, buf, n, offset, buflen);
}
off_t lseek(int fd, off_t offset, int whence) {
    FAIL_ERRNO(FN_LSEEK, -1);
    NEXT(lseek)
    return next_lseek(fd, offset, whence);
}
off64_t lseek64(int fd, off64_t offset, int whence) {
    FAIL_ERRNO(FN_LSEEK, -1);
    NEXT(lseek64)
    return next_lseek64(fd, offset, whence);
}
int poll(struct pollfd* fds, nfds_t n, int timeout) {
    FAIL_ERRNO(FN_POLL, -1);
    NEXT(poll)
    return next_poll(fds, n, timeout);
}

int pipe(int fds[2]) {
    FAIL_ERRNO(FN_PIPE, -1);
    NEXT(pipe)
    return next_pipe(fds);
}
int pipe2(int fds[2], int flags) {
    FAIL_ERRNO(FN_PIPE2, -1);
    NEXT(pipe2)
    return next_pipe2(fds, flags);
}
int dup(int fd) {
    FAIL_ERRNO(FN_DUP, -1);
    NEXT(dup)
    return next_dup(fd);
}
int dup2(int fd, int new_fd) {
    FAIL_ERRNO(FN_DUP2, -1);
    NEXT(dup2)
    return next_dup2(fd, new_fd);
}
int dup3(int fd, int new_fd, int flags) {
    FAIL_ERRNO(FN_DUP3, -1);
    NEXT(dup3)
    return next_dup3(fd, new_fd, flags);
}

int unlinkat(int dir, const char* path, int flags) {
    FAIL_ERRNO(FN_UNLINKAT, -1);
    NEXT(unlinkat)
    return next_unlinkat(dir, path, flags);
}
int unlink(const char* path) {
    FAIL_ERRNO(FN_UNLINK, -1);
    NEXT(unlink)
    return next_unlink(path);
}

// A second close of the same number is the fault this watches for: by then
// another thread may have been given that number.
int close(int fd) {
    int is_counted = 0;
    const int e = fault(FN_CLOSE, __builtin_return_address(0), &is_counted);
    NEXT(close)
    const int rc = next_close(fd);
    if (rc != 0 && errno == EBADF && is_counted && fd >= 0) {
        ++state.bad_closes;
        char line[64];
        snprintf(line, sizeof line, "badclose %d\n", fd);
        log_text(line);
    }
    if (e != 0) {
        errno = e;
        return -1;
    }
    return rc;
}

DIR* opendir(const char* path) {
    FAIL_ERRNO(FN_OPENDIR, NULL);
    NEXT(opendir)
    return next_opendir(path);
}
DIR* fdopendir(int fd) {
    FAIL_ERRNO(FN_FDOPENDIR, NULL);
    NEXT(fdopendir)
    return next_fdopendir(fd);
}
struct dirent* readdir(DIR* dir) {
    FAIL_ERRNO(FN_READDIR, NULL);
    NEXT(readdir)
    return next_readdir(dir);
}
int closedir(DIR* dir) {
    const int e = fault(FN_CLOSEDIR, __builtin_return_address(0), NULL);
    NEXT(closedir)
    const int rc = next_closedir(dir);
    if (e != 0) {
        errno = e;
        return -1;
    }
    return rc;
}

int fflush(FILE* stream) {
    FAIL_ERRNO(FN_FFLUSH, EOF);
    NEXT(fflush)
    return next_fflush(stream);
}
int printf(const char* restrict format, ...) {
    FAIL_ERRNO(FN_PRINTF, -1);
    va_list ap;
    va_start(ap, format);
    const int n = vprintf(format, ap);
    va_end(ap);
    return n;
}
int __printf_chk(int flag, const char* format, ...) {
    FAIL_ERRNO(FN_PRINTF, -1);
    va_list ap;
    va_start(ap, format);
    const int n = __vprintf_chk(flag, format, ap);
    va_end(ap);
    return n;
}

int kill(pid_t pid, int sig) {
    FAIL_ERRNO(FN_KILL, -1);
    NEXT(kill)
    return next_kill(pid, sig);
}

int fallocate(int fd, int mode, off_t offset, off_t len) {
    FAIL_ERRNO(FN_FALLOCATE, -1);
    NEXT(fallocate)
    return next_fallocate(fd, mode, offset, len);
}
int fallocate64(int fd, int mode, off64_t offset, off64_t len) {
    FAIL_ERRNO(FN_FALLOCATE, -1);
    NEXT(fallocate64)
    return next_fallocate64(fd, mode, offset, len);
}
int prlimit(pid_t pid, enum __rlimit_resource resource, const struct rlimit* limit, struct rlimit* old) {
    FAIL_ERRNO(FN_PRLIMIT, -1);
    NEXT(prlimit)
    return next_prlimit(pid, resource, limit, old);
}
int prlimit64(pid_t pid, enum __rlimit_resource resource, const struct rlimit64* limit, struct rlimit64* old) {
    FAIL_ERRNO(FN_PRLIMIT, -1);
    NEXT(prlimit64)
    return next_prlimit64(pid, resource, limit, old);
}

// The pidfd calls, which older C libraries lack, are made through syscall();
// every other number passes straight through (this file's own log too).
// Six arguments are read whatever the number takes, as the C library's own
// syscall() does: the calling conventions of both architectures allow it.
long syscall(long number, ...) {
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (int i = 0; i < 6; ++i) {
        a[i] = va_arg(ap, long);
    }
    va_end(ap);
    if (number == SYS_pidfd_open) {
        if (state.no_pidfd && counted(__builtin_return_address(0))) {
            errno = ENOSYS;
            return -1;
        }
        FAIL_ERRNO(FN_PIDFD_OPEN, -1);
    } else if (number == SYS_pidfd_send_signal) {
        FAIL_ERRNO(FN_PIDFD_SEND_SIGNAL, -1);
    }
    NEXT(syscall)
    return next_syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
