// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_TEST_DIR_H
#define TARQUELL_TEST_DIR_H

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test.
class TestDir {
public:
    TestDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tq-unit-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TestDir() { std::filesystem::remove_all(path_); }
    // A copy would hold the same path, and the first destructor to run would delete the other's
    // directory.
    TestDir(const TestDir&) = delete;
    TestDir& operator=(const TestDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Replaces an existing file; a name like "bin/tool" needs "bin" to exist already. The
    // temporary stream closes as the statement ends, flushing the bytes before the caller goes on.
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        // Unformatted iteration keeps whitespace and newlines.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::size_t entries() const {
        std::size_t n = 0;
        // Not recursive: a subdirectory counts as one, whatever it holds.
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path_))
            ++n;
        return n;
    }

private:
    std::filesystem::path path_;
};

#endif
