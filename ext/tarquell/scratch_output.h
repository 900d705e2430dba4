// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_SCRATCH_OUTPUT_H
#define TARQUELL_SCRATCH_OUTPUT_H

#include <sys/types.h>

#include <string>

#include "host.h"

namespace tarquell {

// A file that receives one child's standard output and that no one else can
// reach. Its directory is opened once, and the file is created, checked and
// unnamed through that handle, so renaming entries on the way there cannot
// point any step at another directory. The file is created exclusively,
// mode 0600, close-on-exec: a symlink or file already at the name is never
// followed, truncated or written. When the preferred name stem + suffix is
// taken, a unique sibling in the same directory is used instead, so
// concurrent callers never share a file.
//
// Before it counts as created, the file must be this process's own as the
// kernel decides it (owner the effective user, no group or other access, not
// on a FUSE file system, whose server decides who reads it), and its name is
// already removed again: from then on the output lives only behind the
// descriptor, so a process killed at any moment leaves nothing behind.
class ScratchOutput {
public:
    ScratchOutput(const std::string& stem, const char* suffix, const Host& host = Host{});
    ~ScratchOutput();
    ScratchOutput(const ScratchOutput&) = delete;
    ScratchOutput& operator=(const ScratchOutput&) = delete;

    // The host's allows_path said no: nothing was created.
    bool refused() const { return refused_; }
    // Whether a private, unnamed file is ready; nothing else works without one.
    bool created() const { return fd_ >= 0; }
    // The path as built from stem (relative stays relative), with the
    // sibling's name when one was used.
    const std::string& path() const { return path_; }

    // Runs the program at argv[0] (see run_child) with its standard output
    // on this file. True when it was started and has ended.
    bool run(const char* const argv[]) const;

    // Up to size bytes of what was written, from offset; 0 at the end, -1 on
    // an error.
    ssize_t read(off_t offset, char* buf, std::size_t size) const;
    // What has been written to the file, up to limit bytes.
    std::string contents(std::size_t limit = std::string::npos) const;

private:
    bool allowed(int dir_fd) const;
    int create(int dir_fd, const std::string& dir, std::size_t suffix_len);
    bool make_private(int dir_fd, int& fd);

    Host host_;
    std::string path_;
    std::string name_;  // the entry in the directory while it has one
    bool refused_ = false;
    int fd_ = -1;
};

}  // namespace tarquell

#endif
