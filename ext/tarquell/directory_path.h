// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_DIRECTORY_PATH_H
#define TARQUELL_DIRECTORY_PATH_H

#include <string>

namespace tarquell {

// The absolute path of the directory that dir_fd (any open descriptor of a
// directory, O_PATH included) denotes now; empty when it cannot be told.
// The kernel's own answer (/proc/self/fd) where /proc is mounted; without it
// (a php-fpm pool in a chroot) the path is built as getcwd builds it, by
// finding each directory's entry in its parent, up to the root.
std::string directory_path(int dir_fd);

}  // namespace tarquell

#endif
