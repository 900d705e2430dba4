// SPDX-License-Identifier: BSD-3-Clause
// The processor fallback with the real dmidecode reading tables built by the
// PHPT tests' builder, on any processor: the seam reports CPUID as zeros,
// and each case runs in a child with a private mount namespace whose
// /sys/firmware holds only the built tables.
#include "getcpu.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr char real_tool[] = "/usr/sbin/dmidecode";

void zero_leaf1(std::uint32_t& eax, std::uint32_t& edx) {
    eax = edx = 0;
}
uid_t root() {
    return 0;
}

// Why the real tool cannot be shown built tables here, or "".
std::string unavailable() {
    if (::getuid() != 0) {
        return "mounting the tables needs root";
    }
    if (::access(real_tool, X_OK) != 0) {
        return "dmidecode is not installed";
    }
    if (std::system("php -n -r 'exit(0);' > /dev/null 2>&1") != 0) {
        return "php builds the tables and is not installed";
    }
    if (std::system("unshare -m true > /dev/null 2>&1") != 0) {
        return "no private mount namespace here";
    }
    return "";
}

// Writes smbios_entry_point and DMI into dir: a 3.0 (or 2.x) entry point
// and, after one System Information record, the Processor Information
// records of processors (PHP expressions), through a script in dir so that
// no shell reads the PHP code.
bool build_tables(const TestDir& dir, const std::string& version, const std::string& processors) {
    dir.write("make.php", "<?php require '" SMBIOS_INC
                          "';\n[$e, $d] = tq_smbios_tables(array_merge([tq_smbios_system('SN')], [" +
                              processors + "]), '" + version +
                              "');\nfile_put_contents($argv[1] . '/smbios_entry_point', $e);\n" +
                              "file_put_contents($argv[1] . '/DMI', $d);\n");
    const std::string command = "php -n " + (dir / "make.php").string() + " " + dir.path().string();
    return std::system(command.c_str()) == 0;
}

// In a child: the private namespace, the tables in it, then the probe.
[[noreturn]] void probe_over(const fs::path& tables, const std::string& expected) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/sys/firmware", "tmpfs", 0, "mode=755") != 0) {
        std::perror("private mounts");
        std::_Exit(2);
    }
    fs::create_directories("/sys/firmware/dmi/tables");
    fs::copy_file(tables / "smbios_entry_point", "/sys/firmware/dmi/tables/smbios_entry_point");
    fs::copy_file(tables / "DMI", "/sys/firmware/dmi/tables/DMI");
    // Nothing of this machine's own to fall back on.
    if (::access("/dev/mem", F_OK) == 0) {
        ::mount("/dev/null", "/dev/mem", nullptr, MS_BIND, nullptr);
    }
    const std::string got = tarquell::getcpu({zero_leaf1, root});
    if (got != expected) {
        std::fprintf(stderr, "expected \"%s\", got \"%s\"\n", expected.c_str(), got.c_str());
        std::_Exit(1);
    }
    std::_Exit(0);
}

TEST(CpuRealTables, TheFirstProcessorRecordsIdAsTheRealToolPrintsIt) {
    const std::string why = unavailable();
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string intel = R"(tq_smbios_processor("\xEA\x06\x09\x00\xFF\xFB\xEB\xBF"))";
    const std::string other = R"(tq_smbios_processor("\x11\x22\x33\x44\x55\x66\x77\x88", true, 'CPU1'))";
    const std::string empty = R"(tq_smbios_processor(str_repeat("\0", 8), false))";
    const struct {
        const char* name;
        std::string version;
        std::string processors;
        const char* expected;
    } cases[] = {
        {"two processors, 3.0 entry point", "3.0", intel + "," + other, "EA060900FFFBEBBF"},
        {"four processors, 2.8 entry point", "2.8", other + "," + intel + "," + intel + "," + intel,
         "1122334455667788"},
        // An empty socket's ID of zeros is the first non-empty ID line.
        {"an unpopulated socket first", "3.0", empty + "," + intel, "0000000000000000"},
        {"no processor record", "3.0", "", ""},
    };
    for (const auto& c : cases) {
        TestDir tables;
        ASSERT_TRUE(build_tables(tables, c.version, c.processors)) << c.name;
        EXPECT_EXIT(probe_over(tables.path(), c.expected), ::testing::ExitedWithCode(0), "") << c.name;
    }
}

}  // namespace
