// SPDX-License-Identifier: BSD-3-Clause
#include "getcpu.h"

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "peak_memory.h"
#include "test_dir.h"
#include "test_host.h"

namespace {

namespace fs = std::filesystem;

void zero_leaf1(std::uint32_t& eax, std::uint32_t& edx) {
    eax = edx = 0;
}
void real_looking_leaf1(std::uint32_t& eax, std::uint32_t& edx) {
    eax = 0x000906EA;
    edx = 0xBFEBFBFF;
}
uid_t root() {
    return 0;
}
uid_t nobody() {
    return 65534;
}

// Runs each test in its own working directory with the fake tool first on
// the host environment's PATH, printing what the test gives it.
std::string fallback_now(const tarquell::CpuSources& sources) {
    CurrentEnvironmentHost env;
    return tarquell::getcpu(sources, env.host);
}

class CpuFallback : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
        old_path_ = ::getenv("PATH");
        fs::current_path(cwd_.path());
        ::setenv("PATH", (std::string(FAKE_TOOL_DIR) + ":" + old_path_).c_str(), 1);
        ::setenv("FAKE_DMIDECODE_OUTPUT", (tool_ / "output").c_str(), 1);
        ::setenv("FAKE_DMIDECODE_LOG", (tool_ / "log").c_str(), 1);
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        ::setenv("PATH", old_path_.c_str(), 1);
        ::unsetenv("FAKE_DMIDECODE_OUTPUT");
        ::unsetenv("FAKE_DMIDECODE_LOG");
        ::unsetenv("FAKE_DMIDECODE_STATUS");
    }
    std::string fallback(const std::string& tool_output) {
        tool_.write("output", tool_output);
        return fallback_now({zero_leaf1, root});
    }
    std::string runs() const { return tool_.read("log"); }

    TestDir cwd_;
    TestDir tool_;
    fs::path old_cwd_;
    std::string old_path_;
};

TEST_F(CpuFallback, ReadsTheProcessorRecordsIdLines) {
    const struct {
        const char* name;
        const char* output;
        const char* expected;
    } cases[] = {
        {"two records give the first",
         "Processor Information\n\tID: EA 06 09 00 FF FB EB BF\n\tID: 11 22 33 44 55 66 77 88\n",
         "EA060900FFFBEBBF"},
        {"spaces-only id is skipped", "\tID:    \n\tID: 01 02\n", "0102"},
        // grep ends every line it prints, so the tool's unterminated last
        // line is still read; the scan itself skips such a line (see
        // ParseCpuId).
        {"unterminated tool output, terminated by grep", "\tID: EA 06 09 00", "EA060900"},
        {"tabs are kept", "\tID:\tEA\t06\n", "\tEA\t06"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fallback(c.output), c.expected) << c.name;
        EXPECT_EQ(cwd_.entries(), 0u) << c.name;
    }
    EXPECT_EQ(runs(), "-t 4\n-t 4\n-t 4\n-t 4\n");
}

TEST_F(CpuFallback, NoMatchingLineGivesNothingAndLeavesNoFile) {
    EXPECT_EQ(fallback("Processor Information\n\tVersion: x\n"), "");
    EXPECT_EQ(cwd_.entries(), 0u);
}

TEST_F(CpuFallback, TheToolsExitStatusCountsForNothing) {
    ::setenv("FAKE_DMIDECODE_STATUS", "1", 1);
    EXPECT_EQ(fallback("\tID: AA BB\n"), "AABB");
}

// A PATH that holds the tool (and what the fake tool itself uses) but no
// grep and no shell directory: nothing else is looked up.
TEST_F(CpuFallback, NeedsNoFilterOnPath) {
    TestDir bin;
    fs::create_symlink(fs::path(FAKE_TOOL_DIR) / "dmidecode", bin / "dmidecode");
    fs::create_symlink("/bin/cat", bin / "cat");
    ::setenv("PATH", bin.path().c_str(), 1);
    EXPECT_EQ(fallback("\tID: 01 02\n"), "0102");
    EXPECT_EQ(runs(), "-t 4\n");
}

void fallback_with_sigchld_ignored() {
    ::signal(SIGCHLD, SIG_IGN);
    std::_Exit(fallback_now({zero_leaf1, root}) == "0102" ? 0 : 1);
}

TEST_F(CpuFallback, SigchldIgnoredChangesNothing) {
    tool_.write("output", "\tID: 01 02\n");
    EXPECT_EXIT(fallback_with_sigchld_ignored(), ::testing::ExitedWithCode(0), "");
}

// The scan stops at the first non-empty ID, and so does the reading: a tool
// that prints 64 MB after it (allowed here by a larger output bound than the
// module's) raises this process's memory by no more than a few buffers.
void fallback_with_huge_output() {
    CurrentEnvironmentHost env;
    env.host.output_limit = off_t{128} << 20;
    const long before = peak_resident_kib();
    const bool right = tarquell::getcpu({zero_leaf1, root}, env.host) == "0102";
    const long grown = peak_resident_kib() - before;
    std::_Exit(right && before > 0 && grown < 4096 ? 0 : 1);
}

TEST_F(CpuFallback, ReadsNoMoreThanItParses) {
    std::string output = "\tID: 01 02\n";
    const std::string more(1 << 20, 'I');
    {
        std::ofstream out(tool_ / "output", std::ios::binary);
        out << output;
        for (int i = 0; i < 64; ++i) {
            out << "\tID: " << more << "\n";
        }
    }
    EXPECT_EXIT(fallback_with_huge_output(), ::testing::ExitedWithCode(0), "");
}

// The answer is never a part of the ID line: under a file-size limit that
// ends the tool's output before it, or on a file system without room for
// it, there is none.
void fallback_cut_short(const char* where) {
    if (std::strcmp(where, "limit") == 0) {
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = 48;
        ::signal(SIGXFSZ, SIG_IGN);  // as Apache's workers have it
        ::setrlimit(RLIMIT_FSIZE, &limit);
    } else {
        // A one-page file system over the working directory, entered afresh.
        const std::string here = fs::current_path().string();
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", here.c_str(), "tmpfs", 0, "size=4k") != 0 || ::chdir(here.c_str()) != 0) {
            std::_Exit(2);
        }
    }
    std::_Exit(fallback_now({zero_leaf1, root}) == "" ? 0 : 1);
}

TEST_F(CpuFallback, AnIdLineCutShortGivesNothing) {
    // 40 bytes before the ID line, which ends at byte 64.
    tool_.write("output", "Processor Information\n\tVersion: abcdef\n\tID: EA 06 09 00 FF FB EB BF\n");
    EXPECT_EXIT(fallback_cut_short("limit"), ::testing::ExitedWithCode(0), "") << "file-size limit";
    if (::geteuid() == 0) {
        EXPECT_EXIT(fallback_cut_short("full"), ::testing::ExitedWithCode(0), "")
            << "one page of file system";
        EXPECT_EQ(runs(), "-t 4\n") << "no tool runs where there is no room";
    }
    EXPECT_EQ(fallback("Processor Information\n\tVersion: abcdef\n\tID: EA 06 09 00 FF FB EB BF\n"),
              "EA060900FFFBEBBF");
}

TEST_F(CpuFallback, PlantedNamesStayAsTheyWere) {
    tool_.write("victim", "victim bytes\n");
    fs::create_symlink(tool_ / "victim", cwd_ / ".dmidecode_result.txt");
    EXPECT_EQ(fallback("\tID: 01 02\n"), "0102");
    EXPECT_TRUE(fs::is_symlink(cwd_ / ".dmidecode_result.txt"));
    EXPECT_EQ(tool_.read("victim"), "victim bytes\n");

    fs::remove(cwd_ / ".dmidecode_result.txt");
    cwd_.write(".dmidecode_result.txt", "someone's data\n");
    EXPECT_EQ(fallback("\tID: 03 04\n"), "0304");
    EXPECT_EQ(cwd_.read(".dmidecode_result.txt"), "someone's data\n");
    EXPECT_EQ(cwd_.entries(), 1u);
}

TEST_F(CpuFallback, NotRootRunsNothing) {
    tool_.write("output", "\tID: 01 02\n");
    EXPECT_EQ(fallback_now({zero_leaf1, nobody}), "");
    EXPECT_EQ(runs(), "");
    EXPECT_EQ(cwd_.entries(), 0u);
}

TEST_F(CpuFallback, NonZeroCpuidNeverFallsBack) {
    tool_.write("output", "\tID: 01 02\n");
    EXPECT_EQ(fallback_now({real_looking_leaf1, root}), "EA060900FFFBEBBF");
    EXPECT_EQ(runs(), "");
}

}  // namespace
