// SPDX-License-Identifier: BSD-3-Clause
#include "directory_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

namespace tarquell {
namespace {

bool proc_is_procfs() {
    struct statfs fs {};
    return ::statfs("/proc/self/fd", &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The kernel's answer, if the path it gives still leads to the directory
// itself: one renamed or swapped for a symlink since is asked again.
std::string path_from_proc(int dir_fd) {
    char link[64];
    (void)std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir_fd);
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link, target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size() || target[0] != '/') {
        return {};
    }
    target.resize(static_cast<std::size_t>(n));
    struct stat named {};
    struct stat opened {};
    if (::stat(target.c_str(), &named) != 0 || ::fstat(dir_fd, &opened) != 0 ||
        named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        return {};
    }
    return target;
}

// The name under which parent_fd lists the directory described by st; empty
// when none does. A mount point's entry shows the mounted root, so this
// holds across mounts too.
std::string entry_naming(int parent_fd, const struct stat& st) {
    const int list_fd = ::openat(parent_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = list_fd < 0 ? nullptr : ::fdopendir(list_fd);
    if (entries == nullptr) {
        if (list_fd >= 0) {
            ::close(list_fd);
        }
        return {};
    }
    std::string found;
    while (const dirent* e = ::readdir(entries)) {
        const std::string name = e->d_name;
        struct stat entry {};
        if (name != "." && name != ".." &&
            ::fstatat(parent_fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            entry.st_dev == st.st_dev && entry.st_ino == st.st_ino) {
            found = name;
            break;
        }
    }
    ::closedir(entries);
    return found;
}

std::string path_by_walking_up(int dir_fd) {
    std::string path;
    int here = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
    for (int depth = 0; here >= 0 && depth < PATH_MAX / 2; ++depth) {
        struct stat st {};
        struct stat up {};
        const int parent = ::openat(here, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        const bool known = parent >= 0 && ::fstat(here, &st) == 0 && ::fstat(parent, &up) == 0;
        ::close(here);
        here = parent;
        if (!known) {
            break;
        }
        if (st.st_dev == up.st_dev && st.st_ino == up.st_ino) {  // the root is its own parent
            ::close(here);
            return path.empty() ? "/" : path;
        }
        const std::string name = entry_naming(parent, st);
        if (name.empty()) {
            break;
        }
        path.insert(0, "/" + name);
    }
    if (here >= 0) {
        ::close(here);
    }
    return {};
}

}  // namespace

// The kernel's answer where it is the kernel's: a /proc that is a plain
// directory (a chroot's, say) could hold links planted to name anything.
// A directory renamed to and fro (someone exchanging it with a symlink) is
// asked about again rather than walked up to, where the same race could
// leave its path unknown and the call refused without a word.
constexpr int proc_attempts = 8;

std::string directory_path(int dir_fd) {
    if (proc_is_procfs()) {
        for (int attempt = 0; attempt < proc_attempts; ++attempt) {
            std::string from_proc = path_from_proc(dir_fd);
            if (!from_proc.empty()) {
                return from_proc;
            }
        }
    }
    return path_by_walking_up(dir_fd);
}

}  // namespace tarquell
