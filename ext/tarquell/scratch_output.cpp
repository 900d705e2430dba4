#include "scratch_output.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tarquell {
namespace {

// O_EXCL makes the kernel refuse any existing name, a symlink included, so
// nothing already in the directory is ever opened.
int create_exclusive(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// mkostemps gives the same guarantees under a random, unused name.
int create_unique_sibling(const std::string& stem, const char* suffix, std::string& path) {
    std::string name = stem + ".XXXXXX" + suffix;
    const int fd = ::mkostemps(name.data(), static_cast<int>(std::strlen(suffix)), O_CLOEXEC);
    if (fd >= 0) {
        path = std::move(name);
    }
    return fd;
}

// A descriptor at 0..2 (the host closed its standard streams) would be
// clobbered by, or survive as, the child's own standard stream.
int above_standard_streams(int fd) {
    if (fd > STDERR_FILENO) {
        return fd;
    }
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// The child gets fd on its standard output and starts with no signal
// blocked, whatever the host had masked.
int prepare_spawn(posix_spawn_file_actions_t& actions, posix_spawnattr_t& attr, int fd) {
    int rc = posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    if (rc != 0) {
        return rc;
    }
    sigset_t none;
    sigemptyset(&none);
    rc = posix_spawnattr_setsigmask(&attr, &none);
    if (rc != 0) {
        return rc;
    }
    return posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
}

bool wait_exited_zero(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

ScratchOutput::ScratchOutput(const std::string& stem, const char* suffix) : path_(stem + suffix) {
    int fd = create_exclusive(path_);
    if (fd < 0 && errno == EEXIST) {
        fd = create_unique_sibling(stem, suffix, path_);
    }
    if (fd < 0) {
        return;
    }
    fd = above_standard_streams(fd);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        fd_ = fd;
        dev_ = st.st_dev;
        ino_ = st.st_ino;
    } else if (fd >= 0) {
        ::close(fd);
    }
}

ScratchOutput::~ScratchOutput() {
    if (fd_ < 0) {
        return;
    }
    // Remove the name only while it still denotes the file made here.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
        ::unlink(path_.c_str());
    }
    ::close(fd_);
}

bool ScratchOutput::run(const char* const argv[], bool search_path) {
    if (fd_ < 0) {
        return false;
    }
    // Where the platform makes the child by copying this process (valgrind
    // does, for one), a child that fails to exec would write a copy of any
    // unflushed stdio output, such as the serial trace, into the file.
    (void)std::fflush(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return false;
    }
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    pid_t pid = -1;
    int rc = prepare_spawn(actions, attr, fd_);
    if (rc == 0) {
        // posix_spawn takes char* const[] for historical reasons; it writes nothing.
        char* const* args = const_cast<char* const*>(argv);
        rc = search_path ? posix_spawnp(&pid, argv[0], &actions, &attr, args, environ)
                         : posix_spawn(&pid, argv[0], &actions, &attr, args, environ);
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 && wait_exited_zero(pid);
}

std::string ScratchOutput::contents(std::size_t limit) const {
    std::string out;
    if (fd_ < 0) {
        return out;
    }
    char buf[8192];
    off_t offset = 0;
    while (out.size() < limit) {
        const std::size_t want = std::min(sizeof buf, limit - out.size());
        ssize_t n = ::pread(fd_, buf, want, offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        out.append(buf, static_cast<size_t>(n));
        offset += n;
    }
    return out;
}

}  // namespace tarquell
