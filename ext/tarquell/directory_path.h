// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_DIRECTORY_PATH_H
#define TARQUELL_DIRECTORY_PATH_H

#include <string>

namespace tarquell {

// The absolute path of the directory that dir_fd (any open descriptor of a
// directory, O_PATH included) denotes now; empty when it cannot be told.
// The kernel's own answer (/proc/self/fd) where /proc is procfs and the
// answer leads back to the same directory; otherwise (a php-fpm pool in a
// chroot without /proc, a /proc that is a plain directory) the path is
// built as getcwd builds it, by finding each directory's entry in its
// parent, up to the root: a read of every parent's entries on each call.
std::string directory_path(int dir_fd);

}  // namespace tarquell

#endif
