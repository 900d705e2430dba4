// SPDX-License-Identifier: BSD-3-Clause
#include "scratch_output.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "child_process.h"
#include "directory_path.h"

// Older kernel headers (Debian bullseye's) do not name FUSE's magic.
#ifndef FUSE_SUPER_MAGIC
#define FUSE_SUPER_MAGIC 0x65735546
#endif

namespace tarquell {
namespace {

// O_PATH needs no read right on the directory, only the search rights any
// path through it needs.
int open_directory(const std::string& dir, const char* working_dir) {
    std::string where = dir.empty() ? std::string(".") : dir;
    if (where[0] != '/' && working_dir != nullptr && working_dir[0] != '\0') {
        where = std::string(working_dir) + "/" + where;
    }
    int fd = -1;
    do {
        fd = ::open(where.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A create that a signal interrupted made nothing, so it is made again.
int create_at(int dir_fd, const char* name, int flags) {
    int fd = -1;
    do {
        fd = ::openat(dir_fd, name, flags, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// O_EXCL makes the kernel refuse any existing name, a symlink included, so
// nothing already in the directory is ever opened.
int create_exclusive(int dir_fd, const std::string& name) {
    return create_at(dir_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
}

// Six random letters or digits, as mkstemp would choose them.
std::string random_tag() {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long mix =
            static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(::getpid()) << 16);
        for (unsigned char& b : bytes) {
            mix = mix * 6364136223846793005UL + 1442695040888963407UL;
            b = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string tag(sizeof bytes, '\0');
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        tag[i] = letters[bytes[i] % (sizeof letters - 1)];
    }
    return tag;
}

// The preferred name is taken: stem.XXXXXX.suffix in the same directory.
int create_unique_sibling(int dir_fd, std::string& name, std::size_t suffix_len) {
    const std::string stem = name.substr(0, name.size() - suffix_len);
    const std::string suffix = name.substr(stem.size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = stem;
        candidate.append(".").append(random_tag()).append(suffix);
        const int fd = create_exclusive(dir_fd, candidate);
        if (fd >= 0) {
            name = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// A name left behind would outlive the call, so a failed check or removal
// is tried again before the call gives up on the file.
constexpr int removal_attempts = 3;

// Removes the name only while it still denotes the file st describes; a
// file someone put in its place is never removed.
void remove_name_if_same(int dir_fd, const std::string& name, const struct stat& st) {
    for (int attempt = 0; attempt < removal_attempts; ++attempt) {
        struct stat now {};
        if (::fstatat(dir_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                return;
            }
            continue;
        }
        if (now.st_dev != st.st_dev || now.st_ino != st.st_ino || ::unlinkat(dir_fd, name.c_str(), 0) == 0 ||
            errno == ENOENT) {
            return;
        }
    }
}

// The file's identity is unknown, but the name was made a moment ago here.
void remove_name(int dir_fd, const std::string& name) {
    for (int attempt = 0; attempt < removal_attempts; ++attempt) {
        if (::unlinkat(dir_fd, name.c_str(), 0) == 0 || errno == ENOENT) {
            return;
        }
    }
}

// Mode 0600 keeps others out only where the kernel enforces it. A FUSE
// server (bindfs mapping every owner to www-data, say) decides for itself
// who reads and writes, so nothing there is private.
bool kernel_keeps_private(int fd, const struct statfs& fs) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0 &&
           fs.f_type != FUSE_SUPER_MAGIC;
}

// A file made unnamed in the directory: it never has a name, so no kill and
// no directory that refuses removals (append-only) can leave one behind.
// O_EXCL: nothing can ever link it into the directory either.
int create_unnamed(int dir_fd) {
    return create_at(dir_fd, ".", O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC);
}

// What a file system (or a kernel before 3.11) answers when it cannot make
// unnamed files; then the file is made under a name and unnamed at once.
bool unnamed_files_unsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Room for the answer must be there before the tool runs: on a full file
// system it would write a part of its line and the call would return that
// part. 64 KiB holds the serial's line and the first processor record.
constexpr off_t answer_bytes = off_t{64} << 10;
// With this much free, nothing needs reserving: no other writer fills it in
// the milliseconds the tool runs. Below it, the room is taken for real
// before the tool starts. Taking it always would cost more than the call
// itself on file systems that discard freed blocks at once.
constexpr unsigned long long plenty_bytes = 16ULL << 20;

// KEEP_SIZE: the file's size stays 0, so no file-size limit applies (past
// one, the kernel would signal this process, the interpreter itself).
// False only when there is no room; where the file system cannot reserve,
// the call goes on as before.
bool reserve(int fd) {
    int rc = -1;
    do {
        rc = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, answer_bytes);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 || (errno != ENOSPC && errno != EDQUOT);
}

// A file system that counts no blocks (f_blocks 0) says nothing about its
// room. Root may write into the blocks kept back for it.
bool has_room(int fd, const struct statfs& fs) {
    const auto blocks = static_cast<unsigned long long>(::geteuid() == 0 ? fs.f_bfree : fs.f_bavail);
    const bool plenty =
        fs.f_blocks == 0 || blocks * static_cast<unsigned long long>(fs.f_bsize) >= plenty_bytes;
    return plenty || reserve(fd);
}

// A descriptor at 0..2 (the host closed its standard streams) is where the
// host's own writes to that stream go: the module's trace on standard
// output or PHP's warnings on standard error would be read back as the
// tool's output. So it is moved above them.
bool above_standard_streams(int& fd) {
    if (fd > STDERR_FILENO) {
        return true;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    fd = moved;
    return moved >= 0;
}

}  // namespace

ScratchOutput::ScratchOutput(const std::string& stem, const char* suffix, const Host& host)
    : host_(host), path_(stem + suffix) {
    const std::size_t slash = path_.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    name_ = path_.substr(dir.size());
    const int dir_fd = open_directory(dir, host.working_dir);
    if (!allowed(dir_fd)) {
        refused_ = true;
    } else if (dir_fd >= 0) {
        int fd = create(dir_fd, dir, std::strlen(suffix));
        struct statfs fs {};
        if (fd >= 0 && ::fstatfs(fd, &fs) == 0 && kernel_keeps_private(fd, fs) &&
            above_standard_streams(fd) && has_room(fd, fs)) {
            fd_ = fd;
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    if (dir_fd >= 0) {
        ::close(dir_fd);
    }
}

ScratchOutput::~ScratchOutput() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The host judges the directory that was opened, not the text that named
// it: the text may resolve elsewhere a moment later. Where the path of what
// was opened cannot be told, nothing is made.
bool ScratchOutput::allowed(int dir_fd) const {
    if (host_.allows_path == nullptr) {
        return true;
    }
    if (dir_fd < 0) {
        return host_.allows_path(path_.c_str(), host_.context);
    }
    // The directory itself is judged: the file is made right in it, and a
    // symlink planted at the preferred name (which a path check would
    // follow) is never what the file becomes.
    const std::string where = directory_path(dir_fd);
    return !where.empty() && host_.allows_path(where.c_str(), host_.context);
}

// An unnamed file, made without a name where the file system can, else made
// under a name that is removed at once.
int ScratchOutput::create(int dir_fd, const std::string& dir, std::size_t suffix_len) {
    const int fd = create_unnamed(dir_fd);
    if (fd >= 0 || !unnamed_files_unsupported(errno)) {
        return fd;
    }
    return create_named(dir_fd, dir, suffix_len);
}

// The file is made exclusively as name_ (or a sibling, when name_ is taken),
// and the name goes first, whatever follows, so that no failure and no kill
// leaves the file behind for long; then it must really be unnamed.
int ScratchOutput::create_named(int dir_fd, const std::string& dir, std::size_t suffix_len) {
    int fd = create_exclusive(dir_fd, name_);
    if (fd < 0 && errno == EEXIST) {
        fd = create_unique_sibling(dir_fd, name_, suffix_len);
        path_ = dir + name_;
    }
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        remove_name(dir_fd, name_);
        ::close(fd);
        return -1;
    }
    remove_name_if_same(dir_fd, name_, st);
    struct stat unnamed {};
    if (::fstat(fd, &unnamed) != 0 || unnamed.st_nlink != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A tool killed (by a signal, at the time bound) may have written a part
// of its answer, and one that reached the output bound wrote a part of its
// output at best; neither is an answer. With SIGCHLD ignored its status is
// lost, and the output bound is all that can be judged.
bool ScratchOutput::run(const char* const argv[]) const {
    if (fd_ < 0) {
        return false;
    }
    const ChildEnd end = run_child(argv, fd_, host_);
    if (end != ChildEnd::exited && end != ChildEnd::status_lost) {
        return false;
    }
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && st.st_size < child_output_limit(host_);
}

ssize_t ScratchOutput::read(off_t offset, char* buf, std::size_t size) const {
    if (fd_ < 0) {
        return -1;
    }
    ssize_t n = -1;
    do {
        n = ::pread(fd_, buf, size, offset);
    } while (n < 0 && errno == EINTR);
    return n;
}

std::string ScratchOutput::contents(std::size_t limit) const {
    std::string out;
    char buf[8192];
    while (out.size() < limit) {
        const ssize_t n = read(static_cast<off_t>(out.size()), buf, std::min(sizeof buf, limit - out.size()));
        if (n <= 0) {
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace tarquell
