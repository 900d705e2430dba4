// SPDX-License-Identifier: BSD-3-Clause
#include "tool_lookup.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "environment_snapshot.h"
#include "scratch_output.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using tarquell::find_tool_in;

TEST(FindTool, SearchesPathThenTheShellsDefaultList) {
    TestDir t;
    for (const char* d : {"path1", "path2", "defaults", "empty"}) {
        fs::create_directory(t / d);
    }
    const auto tool = [&](const std::string& where, mode_t mode) {
        t.write(where + "/tool", "#!/bin/sh\n");
        ::chmod((t / (where + "/tool")).c_str(), mode);
    };
    tool("path1", 0644);  // not executable: passed over, as execvp does
    tool("path2", 0755);
    tool("defaults", 0755);
    fs::create_directory(t / "empty/tool");  // a directory is no program
    const std::string p1 = (t / "path1").string(), p2 = (t / "path2").string();
    const std::string defaults = (t / "empty").string() + ":" + (t / "defaults").string();
    const struct {
        const char* name;
        bool path_set;
        std::string path_env;
        std::string expected;
    } cases[] = {
        {"first executable entry on PATH", true, p1 + ":" + p2, p2 + "/tool"},
        {"PATH unset: the default list", false, "", (t / "defaults/tool").string()},
        {"on no PATH entry: the default list", true, p1, (t / "defaults/tool").string()},
        {"empty PATH", true, "", (t / "defaults/tool").string()},
    };
    for (const auto& c : cases) {
        const char* path_env = c.path_set ? c.path_env.c_str() : nullptr;
        EXPECT_EQ(find_tool_in("tool", path_env, defaults.c_str()), c.expected) << c.name;
    }
    EXPECT_EQ(find_tool_in("missing", p2.c_str(), defaults.c_str()), "");
}

// Under php-fpm the working directory is the script's, which its owner can
// write: a program planted there must never be what root runs.
TEST(FindTool, EmptyAndRelativeEntriesNeverNameTheWorkingDirectory) {
    TestDir t;
    fs::create_directories(t / "bin");
    fs::create_directories(t / "defaults");
    for (const char* where : {"tool", "bin/tool", "defaults/tool"}) {
        t.write(where, "#!/bin/sh\n");
        ::chmod((t / where).c_str(), 0755);
    }
    const std::string defaults = (t / "defaults").string();
    const fs::path old = fs::current_path();
    fs::current_path(t.path());
    for (const char* path_env : {":/nonexistent-dir", ".:/nonexistent-dir", "/nonexistent-dir::", "bin",
                                 "./bin:", "/nonexistent-dir:"}) {
        EXPECT_EQ(find_tool_in("tool", path_env, defaults.c_str()), defaults + "/tool") << path_env;
    }
    fs::current_path(old);
}

// The lookup searches the PATH of the host's environment and the tool runs
// with that environment: what the process's own environment says by then
// (a script's putenv()) chooses nothing and reaches nothing.
TEST(FindTool, TheLookupAndTheToolSeeOnlyTheHostsEnvironment) {
    TestDir t;
    for (const char* d : {"host", "process"}) {
        fs::create_directory(t / d);
        t.write(std::string(d) + "/tool", "#!/bin/sh\necho \"$TQ_ENVIRONMENT${LD_PRELOAD:+ preloaded}\"\n");
        ::chmod((t / (std::string(d) + "/tool")).c_str(), 0755);
    }
    const std::string saved_path = ::getenv("PATH");
    const tarquell::EnvironmentSnapshot env(
        {"PATH=" + (t / "host").string() + ":/bin", "TQ_ENVIRONMENT=the host's"});
    tarquell::Host host;
    host.environment = env.entries();
    ::setenv("PATH", ((t / "process").string() + ":/bin").c_str(), 1);
    ::setenv("TQ_ENVIRONMENT", "the process's", 1);
    ::setenv("LD_PRELOAD", "/nonexistent-dir/planted.so", 1);

    const std::string tool = tarquell::find_tool("tool", host);
    std::string output;
    {
        tarquell::ScratchOutput scratch((t / "out").string(), ".txt", host);
        const char* const argv[] = {tool.c_str(), nullptr};
        EXPECT_TRUE(scratch.run(argv));
        output = scratch.contents();
    }
    ::setenv("PATH", saved_path.c_str(), 1);
    ::unsetenv("TQ_ENVIRONMENT");
    ::unsetenv("LD_PRELOAD");
    EXPECT_EQ(tool, (t / "host/tool").string());
    EXPECT_EQ(output, "the host's\n");
    // No environment at all: PATH unset, so the default list alone.
    EXPECT_EQ(tarquell::find_tool("tool", tarquell::Host{}),
              tarquell::find_tool_in("tool", nullptr, tarquell::default_search_path));
}

}  // namespace
