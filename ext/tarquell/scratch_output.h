#ifndef TARQUELL_SCRATCH_OUTPUT_H
#define TARQUELL_SCRATCH_OUTPUT_H

#include <sys/types.h>

#include <string>

namespace tarquell {

// A file that receives one child's standard output and is gone again when this
// object is. It is created exclusively, mode 0600, close-on-exec: a symlink or
// file already at the name is never followed, truncated or written. When the
// preferred name stem + suffix is taken, a unique sibling in the same directory
// is used instead, so concurrent callers never share a file.
class ScratchOutput {
public:
    ScratchOutput(const std::string& stem, const char* suffix);
    ~ScratchOutput();
    ScratchOutput(const ScratchOutput&) = delete;
    ScratchOutput& operator=(const ScratchOutput&) = delete;

    // Whether a file was created; nothing else works without one.
    bool created() const { return fd_ >= 0; }
    // The name actually used, or the preferred one when none could be created.
    const std::string& path() const { return path_; }

    // Runs argv[0] (looked up on PATH when search_path is set) with its standard
    // output on this file and its standard error inherited, and waits for it.
    // True when it was started and exited with status 0.
    bool run(const char* const argv[], bool search_path);

    // What has been written to the file, up to limit bytes.
    std::string contents(std::size_t limit = std::string::npos) const;

private:
    std::string path_;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

}  // namespace tarquell

#endif
