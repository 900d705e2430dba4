// SPDX-License-Identifier: BSD-3-Clause
// All three probes from many threads at once, as a thread-safe PHP under a
// threaded server runs them. Built with ThreadSanitizer in CI, where any
// data race fails the run.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "getboard.h"
#include "getcpu.h"
#include "getmac.h"
#include "eth0_address.h"
#include "test_dir.h"
#include "test_host.h"

namespace {

namespace fs = std::filesystem;

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

TEST(ProbeThreads, ThirtyTwoThreadsGetTheSameAnswersAndLeaveNothing) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "the serial is read as root only";
    }
    TestDir tool;
    TestDir shared;
    // The serial takes the first line; the CPU fallback (arm64) the ID line.
    tool.write("output", "SN-THREADS\n\tID: 0A 0B 0C 0D\n");
    const std::string old_path = ::getenv("PATH");
    ::setenv("PATH", (std::string(FAKE_TOOL_DIR) + ":" + old_path).c_str(), 1);
    ::setenv("FAKE_DMIDECODE_OUTPUT", (tool / "output").c_str(), 1);
    // One environment for every thread, read by all of them at once.
    const CurrentEnvironmentHost env;
    const std::string cpu = getcpu(env.host);
    const std::string mac = eth0_address();
    const std::string dir = shared.path().string() + "/";

    // The serial's trace goes to standard output; keep it out of the report.
    std::fflush(stdout);
    const int saved_stdout = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
    const std::size_t fds_before = open_descriptors();

    constexpr int threads = 32;
    constexpr int rounds = 8;
    std::atomic<int> right{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            while (!go) {
                std::this_thread::yield();
            }
            for (int r = 0; r < rounds; ++r) {
                right += getcpu(env.host) == cpu;
                right += getmac() == mac;
                right += getboardserial(dir.c_str(), env.host) == "SN-THREADS";
            }
        });
    }
    go = true;
    for (auto& t : pool) {
        t.join();
    }
    const std::size_t fds_after = open_descriptors();
    std::fflush(stdout);
    ::dup2(saved_stdout, STDOUT_FILENO);
    ::close(saved_stdout);
    ::setenv("PATH", old_path.c_str(), 1);
    ::unsetenv("FAKE_DMIDECODE_OUTPUT");

    EXPECT_EQ(right, threads * rounds * 3);
    EXPECT_FALSE(cpu.empty());
    EXPECT_EQ(shared.entries(), 0u);
    EXPECT_EQ(fds_after, fds_before);
}

}  // namespace
