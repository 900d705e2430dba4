// SPDX-License-Identifier: BSD-3-Clause
#include "tool_lookup.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

// A thread-safe PHP changes the environment (putenv) only under its own
// lock, so the lookup and the spawn must read it only while holding that
// lock. This host's lock shows what is read outside it: PATH and a marker
// hold other values whenever the lock is not held.
void set_environment(const char* path, const char* marker) {
    ::setenv("PATH", path, 1);
    ::setenv("TQ_ENVIRONMENT", marker, 1);
}
std::string locked_path;
std::string unlocked_path;

TEST(FindTool, TheLookupAndTheSpawnReadTheEnvironmentUnderTheHostsLock) {
    TestDir t;
    for (const char* d : {"locked", "unlocked"}) {
        fs::create_directory(t / d);
        t.write(std::string(d) + "/tool", "#!/bin/sh\necho \"$TQ_ENVIRONMENT\"\n");
        ::chmod((t / (std::string(d) + "/tool")).c_str(), 0755);
    }
    const std::string saved_path = ::getenv("PATH");
    locked_path = (t / "locked").string() + ":/bin";
    unlocked_path = (t / "unlocked").string() + ":/bin";
    tarquell::Host host;
    host.lock_environment = [] { set_environment(locked_path.c_str(), "read under the lock"); };
    host.unlock_environment = [] { set_environment(unlocked_path.c_str(), "read without the lock"); };
    set_environment(unlocked_path.c_str(), "read without the lock");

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
    EXPECT_EQ(tool, (t / "locked/tool").string());
    EXPECT_EQ(output, "read under the lock\n");
}

}  // namespace
