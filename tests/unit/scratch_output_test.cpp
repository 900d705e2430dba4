#include "scratch_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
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
    EXPECT_TRUE(scratch.run(ok, false));
    EXPECT_EQ(scratch.contents(), "one\ntwo");
    const char* const fails[] = {"/bin/sh", "-c", "printf more; exit 3", nullptr};
    EXPECT_FALSE(scratch.run(fails, false));
    EXPECT_EQ(scratch.contents(), "one\ntwomore");
    EXPECT_EQ(scratch.contents(5), "one\nt");
}

TEST(ScratchOutput, ChildHasTheFileOnlyAsItsStandardOutput) {
    TestDir dir;
    ScratchOutput scratch(stem_in(dir), ".txt");
    // The descriptor kept here is close-on-exec: only fd 1 may name the file.
    const std::string script = "for fd in /proc/$$/fd/*; do [ \"$(readlink $fd)\" = '" + scratch.path() +
                               "' ] && echo ${fd##*/}; done; true";
    const char* const argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    ASSERT_TRUE(scratch.run(argv, false));
    EXPECT_EQ(scratch.contents(), "1\n");
}

TEST(ScratchOutput, NothingRunsWithoutAFile) {
    ScratchOutput scratch("/nonexistent-dir/out", ".txt");
    EXPECT_FALSE(scratch.created());
    EXPECT_EQ(scratch.path(), "/nonexistent-dir/out.txt");
    const char* const argv[] = {"/bin/true", nullptr};
    EXPECT_FALSE(scratch.run(argv, false));
    EXPECT_EQ(scratch.contents(), "");
}

TEST(ScratchOutput, AMissingProgramIsNotStarted) {
    TestDir dir;
    ScratchOutput scratch(stem_in(dir), ".txt");
    const char* const argv[] = {"tarquell-no-such-program", nullptr};
    EXPECT_FALSE(scratch.run(argv, true));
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
        ran = scratch.run(argv, false);
        contents = scratch.contents();
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_TRUE(ran);
    EXPECT_EQ(contents, "hello\n");
}

}  // namespace
