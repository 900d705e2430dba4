#include "scratch_output.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "child_process.h"

namespace tarquell {
namespace {

// O_PATH needs no read right on the directory, only the search rights any
// path through it needs.
int open_directory(const std::string& dir, const char* working_dir) {
    std::string where = dir.empty() ? std::string(".") : dir;
    if (where[0] != '/' && working_dir != nullptr && working_dir[0] != '\0') {
        where = std::string(working_dir) + "/" + where;
    }
    return ::open(where.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// O_EXCL makes the kernel refuse any existing name, a symlink included, so
// nothing already in the directory is ever opened.
int create_exclusive(int dir_fd, const std::string& name) {
    return ::openat(dir_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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

}  // namespace

ScratchOutput::ScratchOutput(const std::string& stem, const char* suffix, const Host& host)
    : host_(host), path_(stem + suffix) {
    const std::size_t slash = path_.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    name_ = path_.substr(dir.size());
    dir_fd_ = open_directory(dir, host.working_dir);
    if (dir_fd_ < 0) {
        return;
    }
    int fd = create_exclusive(dir_fd_, name_);
    if (fd < 0 && errno == EEXIST) {
        fd = create_unique_sibling(dir_fd_, name_, std::strlen(suffix));
        path_ = dir + name_;
    }
    if (fd >= 0) {
        adopt(fd);
    }
}

// From here on every failure removes the file again. A descriptor at 0..2
// (the host closed its standard streams) would be clobbered by, or survive
// as, the child's own standard stream, so it is moved above them.
void ScratchOutput::adopt(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Its identity is unknown, but the name was made a moment ago here.
        ::unlinkat(dir_fd_, name_.c_str(), 0);
        ::close(fd);
        return;
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    const int kept = fd > STDERR_FILENO ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (kept != fd) {
        ::close(fd);
    }
    if (kept < 0) {
        remove_if_ours();
        return;
    }
    fd_ = kept;
}

ScratchOutput::~ScratchOutput() {
    if (fd_ >= 0) {
        remove_if_ours();
        ::close(fd_);
    }
    if (dir_fd_ >= 0) {
        ::close(dir_fd_);
    }
}

// Removes the name only while it still denotes the file made here.
void ScratchOutput::remove_if_ours() const {
    struct stat st {};
    if (::fstatat(dir_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == dev_ &&
        st.st_ino == ino_) {
        ::unlinkat(dir_fd_, name_.c_str(), 0);
    }
}

bool ScratchOutput::run(const char* const argv[]) const {
    return fd_ >= 0 && run_child(argv, fd_, host_);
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
