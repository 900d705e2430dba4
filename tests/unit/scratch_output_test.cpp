#include "scratch_output.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <string>

#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using tarquell::ScratchOutput;

std::string stem_in(const TestDir& dir) {
    return (dir / "out").string();
}

TEST(ScratchOutput, CreatesThePreferredNamePrivatelyAndRemovesIt) {
    TestDir dir;
    {
        ScratchOutput scratch(stem_in(dir), ".txt");
        ASSERT_TRUE(scratch.created());
        EXPECT_EQ(scratch.path(), stem_in(dir) + ".txt");
        struct stat st {};
        ASSERT_EQ(::stat(scratch.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    EXPECT_EQ(dir.entries(), 0u);
}

TEST(ScratchOutput, TakenNamesGetAUniqueSiblingAndStayAsTheyWere) {
    TestDir dir;
    dir.write("victim", "victim bytes");
    fs::create_symlink(dir / "victim", dir / "out.txt");
    {
        ScratchOutput first(stem_in(dir), ".txt");
        ScratchOutput second(stem_in(dir), ".txt");
        ASSERT_TRUE(first.created());
        ASSERT_TRUE(second.created());
        EXPECT_NE(first.path(), second.path());
        EXPECT_EQ(fs::path(first.path()).parent_path(), dir.path());
        EXPECT_EQ(fs::path(first.path()).extension(), ".txt");
    }
    EXPECT_TRUE(fs::is_symlink(dir / "out.txt"));
    EXPECT_EQ(dir.read("victim"), "victim bytes");
    EXPECT_EQ(dir.entries(), 2u);
}

TEST(ScratchOutput, LeavesAFileThatReplacedItsOwn) {
    TestDir dir;
    {
        ScratchOutput scratch(stem_in(dir), ".txt");
        ASSERT_TRUE(scratch.created());
        fs::rename(scratch.path(), dir / "moved");
        dir.write("out.txt", "not ours");
    }
    EXPECT_EQ(dir.read("out.txt"), "not ours");
}

TEST(ScratchOutput, CollectsTheChildsStandardOutputAndItsStatus) {
    TestDir dir;
    ScratchOutput scratch(stem_in(dir), ".txt");
    const char* const ok[] = {"/bin/sh", "-c", "printf 'one\\n'; printf 'two'", nullptr};
    EXPECT_TRUE(scratch.run(ok));
    EXPECT_EQ(scratch.contents(), "one\ntwo");
    const char* const fails[] = {"/bin/sh", "-c", "printf more; exit 3", nullptr};
    EXPECT_FALSE(scratch.run(fails));
    EXPECT_EQ(scratch.contents(), "one\ntwomore");
    EXPECT_EQ(scratch.contents(5), "one\nt");
}

TEST(ScratchOutput, ChildInheritsOnlyItsStandardStreams) {
    TestDir dir;
    dir.write("held", "");
    // What a script holds open: a file and a listening socket, neither
    // close-on-exec, as PHP opens them.
    const int held = ::open((dir / "held").c_str(), O_RDONLY);
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(held, 3);
    ASSERT_GE(listening, 3);
    ScratchOutput scratch(stem_in(dir), ".txt");
    const char* const argv[] = {
        "/bin/sh", "-c",
        "for fd in /proc/$$/fd/*; do [ -e $fd ] && printf '%s ' ${fd##*/} && readlink $fd; done; true",
        nullptr};
    ASSERT_TRUE(scratch.run(argv));
    ::close(held);
    ::close(listening);
    char stderr_target[4096] = {};
    ASSERT_GT(::readlink("/proc/self/fd/2", stderr_target, sizeof stderr_target - 1), 0);
    EXPECT_EQ(scratch.contents(), "0 /dev/null\n1 " + scratch.path() + "\n2 " + stderr_target + "\n");
}

TEST(ScratchOutput, NothingRunsWithoutAFile) {
    ScratchOutput scratch("/nonexistent-dir/out", ".txt");
    EXPECT_FALSE(scratch.created());
    EXPECT_EQ(scratch.path(), "/nonexistent-dir/out.txt");
    const char* const argv[] = {"/bin/true", nullptr};
    EXPECT_FALSE(scratch.run(argv));
    EXPECT_EQ(scratch.contents(), "");
}

TEST(ScratchOutput, AMissingProgramIsNotStarted) {
    TestDir dir;
    ScratchOutput scratch(stem_in(dir), ".txt");
    const char* const argv[] = {"/nonexistent-dir/tarquell-no-such-program", nullptr};
    EXPECT_FALSE(scratch.run(argv));
    EXPECT_EQ(scratch.contents(), "");
}

TEST(ScratchOutput, WorksWhenTheStandardStreamsAreClosed) {
    TestDir dir;
    const int saved = ::dup(STDOUT_FILENO);
    ::close(STDOUT_FILENO);
    std::string contents;
    bool ran = false;
    {
        // The new file could otherwise land on descriptor 1 itself.
        ScratchOutput scratch(stem_in(dir), ".txt");
        const char* const argv[] = {"/bin/echo", "hello", nullptr};
        ran = scratch.run(argv);
        contents = scratch.contents();
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_TRUE(ran);
    EXPECT_EQ(contents, "hello\n");
}

// Out of descriptors with only the low numbers free (a script that closed
// STDIN, or STDIN and STDOUT): whatever step fails, no file may stay.
void make_scratch_files_without_descriptors(const TestDir& dir, int free_low) {
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 64;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    while (::open("/dev/null", O_RDONLY) >= 0) {
    }
    for (int fd = 0; fd < free_low; ++fd) {
        ::close(fd);
    }
    for (int call = 0; call < 3; ++call) {
        ScratchOutput scratch(stem_in(dir), ".txt");
    }
    std::_Exit(0);
}

TEST(ScratchOutput, NoFileStaysWhenDescriptorsRunOut) {
    for (const int free_low : {1, 2, 3}) {
        TestDir dir;
        EXPECT_EXIT(make_scratch_files_without_descriptors(dir, free_low), ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(dir.entries(), 0u) << free_low << " low descriptors free";
    }
}

// The directory is opened once: the file is made, checked and removed in the
// directory that was there at the start, whatever is renamed meanwhile.
TEST(ScratchOutput, StaysInTheDirectoryItWasMadeIn) {
    TestDir base;
    fs::create_directory(base / "dir");
    {
        ScratchOutput scratch((base / "dir/out").string(), ".txt");
        ASSERT_TRUE(scratch.created());
        fs::rename(base / "dir", base / "renamed");
    }
    EXPECT_TRUE(fs::is_empty(base / "renamed"));
}

TEST(ScratchOutput, SwappingADirectoryForASymlinkNeverRemovesAnotherFile) {
    TestDir base;
    fs::create_directory(base / "dir");
    fs::create_directory(base / "elsewhere");
    base.write("elsewhere/out.txt", "root's own file");
    fs::create_directory_symlink(base / "elsewhere", base / "link");
    std::atomic<bool> stop{false};
    // Someone who can rename entries in base exchanges dir and the symlink.
    std::thread swapper([&] {
        while (!stop) {
            ::syscall(SYS_renameat2, AT_FDCWD, (base / "dir").c_str(), AT_FDCWD, (base / "link").c_str(),
                      RENAME_EXCHANGE);
        }
    });
    const std::string stem = (base / "dir/out").string();
    for (int i = 0; i < 3000; ++i) {
        ScratchOutput scratch(stem, ".txt");
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(base.read("elsewhere/out.txt"), "root's own file");
    // Nor is a scratch file left behind in either directory.
    const fs::path real_dir = fs::is_symlink(base / "dir") ? base / "link" : base / "dir";
    EXPECT_TRUE(fs::is_empty(real_dir));
    EXPECT_EQ(std::distance(fs::directory_iterator(base / "elsewhere"), fs::directory_iterator()), 1);
}

// A thread-safe PHP resolves relative paths against its own per-thread
// working directory, which the host passes in.
TEST(ScratchOutput, RelativePathsFollowTheHostsWorkingDirectory) {
    TestDir where;
    fs::create_directory(where / "sub");
    tarquell::Host host;
    host.working_dir = where.path().c_str();
    for (const char* stem : {"out", "sub/out"}) {
        ScratchOutput scratch(stem, ".txt", host);
        ASSERT_TRUE(scratch.created()) << stem;
        EXPECT_EQ(scratch.path(), std::string(stem) + ".txt");
        EXPECT_TRUE(fs::exists(where / (std::string(stem) + ".txt"))) << stem;
    }
    EXPECT_TRUE(fs::is_empty(where / "sub"));
}

}  // namespace
