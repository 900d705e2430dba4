#ifndef TARQUELL_SCRATCH_OUTPUT_H
#define TARQUELL_SCRATCH_OUTPUT_H

#include <sys/types.h>

#include <string>

#include "host.h"

namespace tarquell {

// A file that receives one child's standard output and is gone again when this
// object is. Its directory is opened once, and the file is created, checked
// and removed through that handle, so renaming entries on the way there
// cannot point any step at another directory. The file is created
// exclusively, mode 0600, close-on-exec: a symlink or file already at the
// name is never followed, truncated or written. When the preferred name
// stem + suffix is taken, a unique sibling in the same directory is used
// instead, so concurrent callers never share a file.
class ScratchOutput {
public:
    ScratchOutput(const std::string& stem, const char* suffix, const Host& host = Host{});
    ~ScratchOutput();
    ScratchOutput(const ScratchOutput&) = delete;
    ScratchOutput& operator=(const ScratchOutput&) = delete;

    // Whether a file was created; nothing else works without one.
    bool created() const { return fd_ >= 0; }
    // The path as built from stem (relative stays relative), with the
    // sibling's name when one was used.
    const std::string& path() const { return path_; }

    // Runs the program at argv[0] (see run_child) with its standard output
    // on this file. True when it was started and exited with status 0.
    bool run(const char* const argv[]) const;

    // What has been written to the file, up to limit bytes.
    std::string contents(std::size_t limit = std::string::npos) const;

private:
    void adopt(int fd);
    void remove_if_ours() const;

    Host host_;
    std::string path_;
    std::string name_;  // the entry in the directory
    int dir_fd_ = -1;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

}  // namespace tarquell

#endif
