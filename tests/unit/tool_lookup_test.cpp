#include "tool_lookup.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

TEST(FindTool, AnEmptyEntryIsTheWorkingDirectory) {
    TestDir t;
    t.write("tool", "#!/bin/sh\n");
    ::chmod((t / "tool").c_str(), 0755);
    const fs::path old = fs::current_path();
    fs::current_path(t.path());
    const std::string found = find_tool_in("tool", "/nonexistent-dir:", "/nonexistent-dir");
    fs::current_path(old);
    EXPECT_EQ(found, "./tool");
}

}  // namespace
