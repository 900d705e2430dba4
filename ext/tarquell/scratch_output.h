// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_SCRATCH_OUTPUT_H
#define TARQUELL_SCRATCH_OUTPUT_H

#include <sys/types.h>

#include <string>

#include "host.h"

namespace tarquell {

// A file that receives one child's standard output and that no one else can
// reach. Its directory is opened once, and the file is created and checked
// through that handle, so renaming entries on the way there cannot point
// any step at another directory. The file is made unnamed (O_TMPFILE),
// mode 0600, close-on-exec: nothing already in the directory is ever
// followed, truncated or written, concurrent callers never share a file,
// and a process killed at any moment leaves nothing behind. Where the file
// system cannot make unnamed files, it is created exclusively under the
// preferred name stem + suffix (a unique sibling when that is taken) and the
// name is removed again at once.
//
// Before it counts as created, the file must be this process's own as the
// kernel decides it (owner the effective user, no group or other access, not
// on a FUSE file system, whose server decides who reads it), have no name,
// and its file system must have room for the answer (reserved where room is
// short).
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
    // sibling's name when a named file had to take one.
    const std::string& path() const { return path_; }

    // Runs the program at argv[0] (see run_child) with its standard output
    // on this file. True when it ended on its own (whatever its exit status)
    // without reaching the output bound: only then is what it wrote its
    // whole answer.
    bool run(const char* const argv[]) const;

    // Up to size bytes of what was written, from offset; 0 at the end, -1 on
    // an error.
    ssize_t read(off_t offset, char* buf, std::size_t size) const;
    // What has been written to the file, up to limit bytes.
    std::string contents(std::size_t limit = std::string::npos) const;

private:
    bool allowed(int dir_fd) const;
    int create(int dir_fd, const std::string& dir, std::size_t suffix_len);
    int create_named(int dir_fd, const std::string& dir, std::size_t suffix_len);

    Host host_;
    std::string path_;
    std::string name_;  // the entry in the directory while it has one
    bool refused_ = false;
    int fd_ = -1;
};

}  // namespace tarquell

#endif
