// SPDX-License-Identifier: BSD-3-Clause
#include "scratch_output.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>
#include <string>

#include "directory_path.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using tarquell::ScratchOutput;

std::string stem_in(const TestDir& dir) {
    return (dir / "out").string();
}

// What the child's standard output is: "MODE OWNER TARGET" of its fd 1.
const char* const describe_stdout[] = {"/bin/sh", "-c",
                                       "stat -L -c '%a %u' /proc/$$/fd/1; readlink /proc/$$/fd/1", nullptr};

// The kernel shows a file made without a name as "DIR/#INODE (deleted)".
std::string unnamed(const std::string& text) {
    return std::regex_replace(text, std::regex("/#[0-9]+ \\(deleted\\)"), "/UNNAMED");
}

std::string expected_description(const std::string& dir) {
    return "600 " + std::to_string(::geteuid()) + "\n" + dir + "/UNNAMED\n";
}

// The file never has a name, so a process killed while the tool runs
// leaves nothing in the directory: the output lives only behind the
// descriptor.
TEST(ScratchOutput, IsPrivateAndUnnamedBeforeAnyChildRuns) {
    TestDir dir;
    ScratchOutput scratch(stem_in(dir), ".txt");
    ASSERT_TRUE(scratch.created());
    EXPECT_FALSE(scratch.refused());
    EXPECT_EQ(scratch.path(), stem_in(dir) + ".txt");
    EXPECT_EQ(dir.entries(), 0u);
    ASSERT_TRUE(scratch.run(describe_stdout));
    EXPECT_EQ(unnamed(scratch.contents()), expected_description(dir.path().string()));
}

// What a program started plainly finds open, one descriptor's target a
// line: another thread of the host starting one (exec, proc_open, a
// library's own helper) closes nothing first.
std::string seen_by_a_plain_program() {
    FILE* listing = ::popen("for fd in /proc/$$/fd/*; do readlink $fd; done", "r");
    if (listing == nullptr) {
        return "(not started)";
    }
    std::string seen;
    char line[4096];
    while (std::fgets(line, sizeof line, listing) != nullptr) {
        seen += line;
    }
    ::pclose(listing);
    return seen;
}

// This process's descriptor whose target lies in dir, or -1.
int descriptor_into(const TestDir& dir) {
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        const std::string target = fs::read_symlink(e.path(), ignored).string();
        if (target.rfind(dir.path().string() + "/", 0) == 0) {
            return std::atoi(e.path().filename().c_str());
        }
    }
    return -1;
}

// From here on, every O_TMPFILE open fails as it does on a file system that
// cannot make unnamed files, so the named file is what gets made. False
// where the filter cannot be set (qemu-user refuses seccomp).
bool refuse_unnamed_files() {
#if defined(__x86_64__)
    constexpr unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    constexpr unsigned tmpfile_bit = O_TMPFILE & ~O_DIRECTORY;
    struct sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        // The flags' low word: both machines are little-endian.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, tmpfile_bit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

constexpr int cannot_refuse_unnamed_files = 77;

// While the file is open, a program someone else starts meanwhile never
// holds it (it could read the answer, or keep the file alive and writable
// long after the call), and the file cannot be given a name through
// /proc/self/fd. Which file was made shows in what the tool's fd 1 names.
void scratch_file_kept_to_itself(const TestDir& dir, bool named) {
    if (named && !refuse_unnamed_files()) {
        std::_Exit(cannot_refuse_unnamed_files);
    }
    ScratchOutput scratch(stem_in(dir), ".txt");
    const std::string seen = seen_by_a_plain_program();
    const int fd = descriptor_into(dir);
    const std::string held = "/proc/self/fd/" + std::to_string(fd);
    const bool linked =
        ::linkat(AT_FDCWD, held.c_str(), AT_FDCWD, (dir / "linked").c_str(), AT_SYMLINK_FOLLOW) == 0;
    const bool ran = scratch.run(describe_stdout);
    const std::string made = unnamed(scratch.contents());
    const std::string expected = named ? std::regex_replace(expected_description(dir.path().string()),
                                                            std::regex("UNNAMED"), "out.txt (deleted)")
                                       : expected_description(dir.path().string());
    if (fd < 0 || seen.find(dir.path().string()) != std::string::npos || linked || !ran || made != expected ||
        dir.entries() != 0) {
        std::fprintf(stderr, "descriptor %d, linked %d, ran %d, made [%s], a plain program saw [%s]\n", fd,
                     linked ? 1 : 0, ran ? 1 : 0, made.c_str(), seen.c_str());
        std::_Exit(1);
    }
    std::_Exit(0);
}

TEST(ScratchOutput, NoOtherProgramInheritsTheFileAndNoNameCanBeGivenIt) {
    for (const bool named : {false, true}) {
        TestDir dir;
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            scratch_file_kept_to_itself(dir, named);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (named && WIFEXITED(status) && WEXITSTATUS(status) == cannot_refuse_unnamed_files) {
            GTEST_SKIP() << "no seccomp filter here to refuse unnamed files";
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (named ? "named" : "unnamed") << " file";
    }
}

// Whatever holds the preferred name stays as it was, and two callers at
// once never share a file; the path reported is the one built from stem.
TEST(ScratchOutput, TakenNamesStayAsTheyWereAndCallersNeverShareAFile) {
    TestDir dir;
    dir.write("victim", "victim bytes");
    fs::create_symlink(dir / "victim", dir / "out.txt");
    {
        ScratchOutput first(stem_in(dir), ".txt");
        ScratchOutput second(stem_in(dir), ".txt");
        ASSERT_TRUE(first.created());
        ASSERT_TRUE(second.created());
        EXPECT_EQ(first.path(), stem_in(dir) + ".txt");
        const char* const one[] = {"/bin/echo", "first", nullptr};
        const char* const two[] = {"/bin/echo", "second", nullptr};
        ASSERT_TRUE(first.run(one));
        ASSERT_TRUE(second.run(two));
        EXPECT_EQ(first.contents(), "first\n");
        EXPECT_EQ(second.contents(), "second\n");
    }
    EXPECT_TRUE(fs::is_symlink(dir / "out.txt"));
    EXPECT_EQ(dir.read("victim"), "victim bytes");
    EXPECT_EQ(dir.entries(), 2u);
}

TEST(ScratchOutput, CollectsTheChildsStandardOutputWhateverItsStatus) {
    TestDir dir;
    ScratchOutput scratch(stem_in(dir), ".txt");
    const char* const ok[] = {"/bin/sh", "-c", "printf 'one\\n'; printf 'two'", nullptr};
    EXPECT_TRUE(scratch.run(ok));
    EXPECT_EQ(scratch.contents(), "one\ntwo");
    const char* const fails[] = {"/bin/sh", "-c", "printf more; exit 3", nullptr};
    EXPECT_TRUE(scratch.run(fails));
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
    // The host's standard input is something the tool must not read: a pipe
    // here (ctest's own is /dev/null already).
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const int saved_stdin = ::dup(STDIN_FILENO);
    ::dup2(input[0], STDIN_FILENO);
    ScratchOutput scratch(stem_in(dir), ".txt");
    const char* const argv[] = {
        "/bin/sh", "-c",
        "for fd in /proc/$$/fd/*; do [ -e $fd ] && printf '%s ' ${fd##*/} && readlink $fd; done; true",
        nullptr};
    const bool ran = scratch.run(argv);
    ::dup2(saved_stdin, STDIN_FILENO);
    ::close(saved_stdin);
    ::close(input[0]);
    ::close(input[1]);
    ASSERT_TRUE(ran);
    ::close(held);
    ::close(listening);
    char stderr_target[4096] = {};
    ASSERT_GT(::readlink("/proc/self/fd/2", stderr_target, sizeof stderr_target - 1), 0);
    EXPECT_EQ(unnamed(scratch.contents()),
              "0 /dev/null\n1 " + dir.path().string() + "/UNNAMED\n2 " + stderr_target + "\n");
}

TEST(ScratchOutput, NothingRunsWithoutAFile) {
    ScratchOutput scratch("/nonexistent-dir/out", ".txt");
    EXPECT_FALSE(scratch.created());
    EXPECT_EQ(scratch.path(), "/nonexistent-dir/out.txt");
    const char* const argv[] = {"/bin/true", nullptr};
    EXPECT_FALSE(scratch.run(argv));
    EXPECT_EQ(scratch.contents(), "");
}

// posix_spawn reports the failed exec natively; under qemu-user's emulation
// of the spawn the child is made and exits instead. Either way nothing is
// written and the call does not wait forever.
TEST(ScratchOutput, AMissingProgramWritesNothing) {
    TestDir dir;
    ScratchOutput scratch(stem_in(dir), ".txt");
    const char* const argv[] = {"/nonexistent-dir/tarquell-no-such-program", nullptr};
    scratch.run(argv);
    EXPECT_EQ(scratch.contents(), "");
    EXPECT_EQ(dir.entries(), 0u);
}

// A host that closed standard input and one more standard stream: the
// directory takes descriptor 0 and the new file that stream's number, where
// whatever the host itself writes to the stream (the module's trace on
// standard output, PHP's warnings on standard error) would join the tool's
// output.
TEST(ScratchOutput, WorksWhenTheStandardStreamsAreClosed) {
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        TestDir dir;
        const int saved_in = ::dup(STDIN_FILENO);
        const int saved = ::dup(stream);
        ::close(STDIN_FILENO);
        ::close(stream);
        std::string contents;
        bool ran = false;
        {
            ScratchOutput scratch(stem_in(dir), ".txt");
            static const char host_output[] = "the host's own output\n";
            (void)!::write(stream, host_output, sizeof host_output - 1);
            const char* const argv[] = {"/bin/echo", "hello", nullptr};
            ran = scratch.run(argv);
            contents = scratch.contents();
        }
        ::dup2(saved, stream);
        ::dup2(saved_in, STDIN_FILENO);
        ::close(saved);
        ::close(saved_in);
        EXPECT_TRUE(ran) << "descriptor " << stream << " closed";
        EXPECT_EQ(contents, "hello\n") << "descriptor " << stream << " closed";
    }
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
        ASSERT_TRUE(scratch.run(describe_stdout));
        EXPECT_EQ(unnamed(scratch.contents()), expected_description((where / stem).parent_path().string()))
            << stem;
    }
    EXPECT_TRUE(fs::is_empty(where / "sub"));
}

// The host judges where the file would really go: the directory the kernel
// opened, not the text that named it (a symlink here, an exchanged directory
// in an attack), and not a name in it, which a planted symlink could point
// elsewhere. Where the directory cannot be opened, the text as given.
TEST(ScratchOutput, TheHostJudgesTheDirectoryThatWasOpened) {
    TestDir base;
    fs::create_directory(base / "real");
    fs::create_directory_symlink(base / "real", base / "link");
    struct Judge {
        std::string asked;
        bool answer;
    };
    tarquell::Host host;
    host.allows_path = [](const char* path, void* context) {
        auto* judge = static_cast<Judge*>(context);
        judge->asked = path;
        return judge->answer;
    };
    for (const bool answer : {true, false}) {
        Judge judge{"", answer};
        host.context = &judge;
        ScratchOutput scratch((base / "link/out").string(), ".txt", host);
        EXPECT_EQ(judge.asked, (base / "real").string());
        EXPECT_EQ(scratch.refused(), !answer);
        EXPECT_EQ(scratch.created(), answer);
        EXPECT_TRUE(fs::is_empty(base / "real"));
    }
    Judge judge{"", true};
    host.context = &judge;
    ScratchOutput missing((base / "missing/out").string(), ".txt", host);
    EXPECT_EQ(judge.asked, (base / "missing/out.txt").string());
    EXPECT_FALSE(missing.created());
}

// The child starts with no signal blocked and, with SIGCHLD ignored (a PHP
// daemon that reaps this way), the call still waits for it and reads what it
// wrote, although no exit status is left to collect.
void run_with_signals_masked_and_sigchld_ignored(const TestDir& dir) {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    ::signal(SIGCHLD, SIG_IGN);
    // The mask is read by the spawned program itself: a shell would set its own.
    ScratchOutput mask(stem_in(dir), ".txt");
    const char* const grep[] = {"/bin/grep", "SigBlk", "/proc/self/status", nullptr};
    const bool ran = mask.run(grep);
    // A child that outlives the spawn by a while is still waited for.
    ScratchOutput late(stem_in(dir), ".txt");
    const char* const sleeper[] = {"/bin/sh", "-c", "sleep 0.2; echo done", nullptr};
    const bool waited = late.run(sleeper);
    const std::string contents = mask.contents() + late.contents();
    if (!ran || !waited || contents != "SigBlk:\t0000000000000000\ndone\n") {
        std::fprintf(stderr, "ran %d, waited %d, the children wrote [%s]\n", ran ? 1 : 0, waited ? 1 : 0,
                     contents.c_str());
        std::_Exit(1);
    }
    std::_Exit(0);
}

TEST(ScratchOutput, ChildGetsNoBlockedSignalAndIsWaitedForWithSigchldIgnored) {
    TestDir dir;
    EXPECT_EXIT(run_with_signals_masked_and_sigchld_ignored(dir), ::testing::ExitedWithCode(0), "");
}

// A tool past either bound is killed and gives no answer; so does one a
// signal ended (the part it wrote is no answer). The bounds are the host's:
// the module's are fixed, a test passes shorter ones.
TEST(ScratchOutput, AToolPastABoundOrKilledGivesNoAnswerAndIsGone) {
    TestDir dir;
    tarquell::Host host;
    host.time_limit_ms = 300;
    host.output_limit = 4096;
    // Killed at the bound, it never gets to leave this file.
    const std::string sleeper = "echo SN; sleep 5; : > '" + (dir / "late").string() + "'";
    const struct {
        const char* name;
        const char* script;
        bool answers;
        bool interrupted;
    } cases[] = {
        {"prints, then sleeps", sleeper.c_str(), false, false},
        // A host whose repeating timer (a sampling profiler's, say) keeps
        // interrupting the wait: the bound still counts from the start.
        {"prints, then sleeps through signals", sleeper.c_str(), false, true},
        {"writes past the output bound", "echo SN; exec head -c 100000 /dev/zero", false, false},
        {"the same, SIGXFSZ ignored", "trap '' XFSZ; echo SN; head -c 100000 /dev/zero; sleep 0.1", false,
         false},
        {"killed by a signal after printing", "echo SN; kill -9 $$", false, false},
        {"fails after printing", "echo SN; exit 3", true, false},
        {"just under the output bound", "head -c 4095 /dev/zero", true, false},
    };
    static std::atomic<int> alarms{0};
    for (const auto& c : cases) {
        ScratchOutput scratch(stem_in(dir), ".txt", host);
        const char* const argv[] = {"/bin/sh", "-c", c.script, nullptr};
        struct sigaction on_alarm {};
        struct sigaction saved {};
        if (c.interrupted) {
            // No SA_RESTART: each alarm ends the poll with EINTR.
            on_alarm.sa_handler = [](int) { ++alarms; };
            ::sigaction(SIGALRM, &on_alarm, &saved);
            const struct itimerval every_20_ms = {{0, 20000}, {0, 20000}};
            ::setitimer(ITIMER_REAL, &every_20_ms, nullptr);
        }
        EXPECT_EQ(scratch.run(argv), c.answers) << c.name;
        if (c.interrupted) {
            const struct itimerval off {};
            ::setitimer(ITIMER_REAL, &off, nullptr);
            ::sigaction(SIGALRM, &saved, nullptr);
            EXPECT_GT(alarms.load(), 0) << c.name;
        }
    }
    // The bound is set on the tool itself, right after it starts: one
    // writing without end is stopped at it, not at its end. It starts
    // writing a moment later, since a tool writing at once can get past the
    // bound while a loaded machine has yet to run this process again.
    ScratchOutput endless(stem_in(dir), ".txt", host);
    const char* const write_100_mb[] = {"/bin/sh", "-c", "sleep 0.1; exec head -c 100000000 /dev/zero",
                                        nullptr};
    EXPECT_FALSE(endless.run(write_100_mb));
    char byte = 0;
    EXPECT_EQ(endless.read(off_t{1} << 20, &byte, 1), 0) << "the file holds more than 1 MiB";
    EXPECT_EQ(dir.entries(), 0u);
    // Every child was waited for: none is left to collect.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// With SIGCHLD ignored the kernel reaps the tool and its status is lost:
// a tool a signal ended then counts as ended, but the output bound still
// holds, and so does the time bound: the call itself killed that tool, so
// what it wrote (its number here) is no answer, and it is gone.
void run_bounded_with_sigchld_ignored(const TestDir& dir) {
    ::signal(SIGCHLD, SIG_IGN);
    tarquell::Host host;
    host.output_limit = 4096;
    ScratchOutput killed(stem_in(dir), ".txt", host);
    const char* const kill_self[] = {"/bin/sh", "-c", "echo SN; kill -9 $$", nullptr};
    ScratchOutput talkative(stem_in(dir), ".txt", host);
    const char* const too_much[] = {"/bin/sh", "-c", "echo SN; head -c 100000 /dev/zero", nullptr};
    tarquell::Host short_bound = host;
    short_bound.time_limit_ms = 300;
    ScratchOutput slow(stem_in(dir), ".txt", short_bound);
    const char* const sleeper[] = {"/bin/sh", "-c", "echo $$; exec sleep 5", nullptr};
    const bool killed_answers = killed.run(kill_self);
    const bool talkative_answers = talkative.run(too_much);
    const bool slow_answers = slow.run(sleeper);
    const pid_t slow_pid = static_cast<pid_t>(std::atoi(slow.contents().c_str()));
    // With SIGCHLD ignored the kernel wakes the waiter as the killed child
    // ends and frees its number a moment later: give it that moment, far
    // short of the 5 s a child left running would live.
    bool slow_gone = false;
    for (int i = 0; i < 200 && slow_pid > 0 && !slow_gone; ++i) {
        slow_gone = ::kill(slow_pid, 0) != 0 && errno == ESRCH;
        if (!slow_gone) {
            ::usleep(10000);
        }
    }
    if (!killed_answers || killed.contents() != "SN\n" || talkative_answers || slow_answers || !slow_gone) {
        std::fprintf(stderr, "killed %d [%s], talkative %d, slow %d [%s], gone %d\n", killed_answers ? 1 : 0,
                     killed.contents().c_str(), talkative_answers ? 1 : 0, slow_answers ? 1 : 0,
                     slow.contents().c_str(), slow_gone ? 1 : 0);
        std::_Exit(1);
    }
    std::_Exit(0);
}

TEST(ScratchOutput, WithSigchldIgnoredOnlyTheOutputBoundCanBeJudged) {
    TestDir dir;
    EXPECT_EXIT(run_bounded_with_sigchld_ignored(dir), ::testing::ExitedWithCode(0), "");
}

// A signal this process ignores (Apache's workers ignore SIGPIPE and
// SIGXFSZ) is at its default in the tool. The C library's spawn leaves its
// own two internal real-time signals (32 and 33) ignored in every child it
// starts; only the standard signals are asked for.
void ignored_signals_reach_the_tool_at_default() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    TestDir dir;
    ScratchOutput scratch(stem_in(dir), ".txt");
    const char* const grep[] = {"/bin/grep", "SigIgn", "/proc/self/status", nullptr};
    const bool ran = scratch.run(grep);
    const std::string seen = scratch.contents();
    const unsigned long long ignored = std::strtoull(seen.c_str() + seen.find('\t') + 1, nullptr, 16);
    std::fprintf(stderr, "ran %d, the tool saw [%s]\n", ran ? 1 : 0, seen.c_str());
    std::_Exit(ran && seen.rfind("SigIgn:\t", 0) == 0 && (ignored & 0x7fffffffULL) == 0 ? 0 : 1);
}

TEST(ScratchOutput, TheToolStartsWithNoSignalIgnored) {
    EXPECT_EXIT(ignored_signals_reach_the_tool_at_default(), ::testing::ExitedWithCode(0), "");
}

// A thread blocked reading STDIN holds that stream's lock for as long as it
// waits; starting the tool must not wait for it.
TEST(ScratchOutput, AStreamLockedByAnotherThreadDoesNotHoldUpTheChild) {
    TestDir dir;
    std::atomic<bool> locked{false};
    std::atomic<bool> child_done{false};
    std::atomic<bool> done_while_locked{false};
    std::thread reader([&] {
        ::flockfile(stdin);
        locked = true;
        // Held until the child has run, or for 30 s if starting it waits for
        // this lock (then the check below fails instead of hanging).
        for (int i = 0; i < 3000 && !child_done; ++i) {
            ::usleep(10000);
        }
        done_while_locked = child_done.load();
        ::funlockfile(stdin);
    });
    while (!locked) {
        ::usleep(1000);
    }
    {
        ScratchOutput scratch(stem_in(dir), ".txt");
        const char* const argv[] = {"/bin/echo", "ran", nullptr};
        EXPECT_TRUE(scratch.run(argv));
        EXPECT_EQ(scratch.contents(), "ran\n");
    }
    child_done = true;
    reader.join();
    EXPECT_TRUE(done_while_locked);
}

// Where the child is made by copying this process (valgrind does it so), a
// copy of unflushed standard output could reach the child's file; so stdout
// is flushed before the spawn. The child reads what the process's standard
// output file holds by then.
void spawn_with_pending_stdout(const TestDir& dir) {
    const std::string out = (dir / "stdout").string();
    if (std::freopen(out.c_str(), "w", stdout) == nullptr) {
        std::_Exit(2);
    }
    std::printf("pending");
    ScratchOutput scratch(stem_in(dir), ".txt");
    const char* const argv[] = {"/bin/cat", out.c_str(), nullptr};
    std::_Exit(scratch.run(argv) && scratch.contents() == "pending" ? 0 : 1);
}

TEST(ScratchOutput, StandardOutputIsFlushedBeforeTheChildStarts) {
    TestDir dir;
    EXPECT_EXIT(spawn_with_pending_stdout(dir), ::testing::ExitedWithCode(0), "");
}

// Without /proc (a php-fpm pool chrooted without it) the directory's path is
// found by walking up through the parents, across mount points too. A
// symlink beside the directory is never its name, whichever of the two the
// parent lists first (see IsFoundWithoutProc).
void path_without_proc(const TestDir& base) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0) {
        std::_Exit(2);
    }
    int wrong = 0;
    const struct {
        const char* real;
        const char* link;
    } pairs[] = {{"one/a", "one/b"}, {"two/b", "two/a"}};
    for (const auto& p : pairs) {
        const int fd = ::open((base / p.link).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const std::string found = tarquell::directory_path(fd);
        if (found != (base / p.real).string()) {
            std::fprintf(stderr, "%s was found as [%s]\n", (base / p.real).c_str(), found.c_str());
            ++wrong;
        }
    }
    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::_Exit(wrong == 0 && tarquell::directory_path(root) == "/" ? 0 : 1);
}

// Without /proc, and with a directory on the way up that the process may
// pass through but not list, the directory's path cannot be told: nothing
// is made, and the host is never asked about the text of the path.
void judge_where_the_path_cannot_be_told(const TestDir& base) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
        std::_Exit(2);
    }
    int asked = 0;
    tarquell::Host host;
    host.allows_path = [](const char*, void* context) {
        ++*static_cast<int*>(context);
        return true;
    };
    host.context = &asked;
    ScratchOutput scratch((base / "unlisted" / "mid" / "inner" / "out").string(), ".txt", host);
    std::fprintf(stderr, "refused %d, created %d, asked %d\n", scratch.refused() ? 1 : 0,
                 scratch.created() ? 1 : 0, asked);
    std::_Exit(scratch.refused() && !scratch.created() && asked == 0 ? 0 : 1);
}

TEST(ScratchOutput, ADirectoryWhosePathCannotBeToldIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "hiding /proc needs root";
    }
    TestDir base;
    // Two steps up is the directory it may not list: the walk has found a
    // part of the path by then, which is no path.
    fs::create_directories(base / "unlisted" / "mid" / "inner");
    fs::permissions(base.path(), fs::perms(0711));
    fs::permissions(base / "unlisted", fs::perms(0311));
    fs::permissions(base / "unlisted" / "mid", fs::perms(0755));
    fs::permissions(base / "unlisted" / "mid" / "inner", fs::perms(0777));
    EXPECT_EXIT(judge_where_the_path_cannot_be_told(base), ::testing::ExitedWithCode(0), "");
}

// The roots of file systems mounted side by side may share an inode number
// (each tmpfs numbers its own): walking up, each is told by its device too.
void mounts_told_apart(const TestDir& base) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0) {
        std::_Exit(2);
    }
    int wrong = 0;
    for (const char* name : {"a", "b", "c"}) {
        const std::string where = (base / name).string();
        if (::mount("tmpfs", where.c_str(), "tmpfs", 0, nullptr) != 0) {
            std::_Exit(2);
        }
    }
    for (const char* name : {"a", "b", "c"}) {
        const std::string where = (base / name).string();
        const int fd = ::open(where.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const std::string found = tarquell::directory_path(fd);
        if (found != where) {
            std::fprintf(stderr, "%s was found as [%s]\n", where.c_str(), found.c_str());
            ++wrong;
        }
    }
    std::_Exit(wrong == 0 ? 0 : 1);
}

TEST(DirectoryPath, MountsSideBySideAreToldApart) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting needs root";
    }
    TestDir base;
    for (const char* name : {"a", "b", "c"}) {
        fs::create_directory(base / name);
    }
    EXPECT_EXIT(mounts_told_apart(base), ::testing::ExitedWithCode(0), "");
}

// The kernel names a removed directory "PATH (deleted)", which may well be
// the name of another directory: that one is not the directory opened.
TEST(DirectoryPath, ARemovedDirectoryHasNoPath) {
    TestDir base;
    fs::create_directory(base / "gone");
    const int fd = ::open((base / "gone").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fs::remove(base / "gone");
    fs::create_directory(base / "gone (deleted)");
    EXPECT_EQ(tarquell::directory_path(fd), "");
    ::close(fd);
}

// A /proc that is not the kernel's (a chroot's plain directory) may hold a
// link planted for the descriptor: its text, which leads to the same
// directory by a way round, is not the directory's path.
void planted_proc_not_believed(const TestDir& base) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0) {
        std::_Exit(2);
    }
    const int fd = ::open((base / "real").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    fs::create_directories("/proc/self/fd");
    fs::create_symlink((base / "decoy" / ".." / "real").string(), "/proc/self/fd/" + std::to_string(fd));
    const std::string found = tarquell::directory_path(fd);
    std::fprintf(stderr, "found [%s]\n", found.c_str());
    std::_Exit(found == (base / "real").string() ? 0 : 1);
}

TEST(DirectoryPath, APlantedProcIsNotBelieved) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "hiding /proc needs root";
    }
    TestDir base;
    fs::create_directory(base / "real");
    fs::create_directory(base / "decoy");
    EXPECT_EXIT(planted_proc_not_believed(base), ::testing::ExitedWithCode(0), "");
}

// Two parents each hold the directory and a symlink to it, with the names
// and the order of creation swapped: a parent lists its entries in the
// order they were made (tmpfs, btrfs), the reverse (older tmpfs) or by a
// hash of their names (ext4), so in one of the two the symlink comes first.
TEST(DirectoryPath, IsFoundWithoutProc) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "hiding /proc needs root";
    }
    TestDir base;
    fs::create_directory(base / "one");
    fs::create_directory(base / "one/a");
    fs::create_directory_symlink("a", base / "one/b");
    fs::create_directory(base / "two");
    fs::create_directory_symlink("b", base / "two/a");
    fs::create_directory(base / "two/b");
    EXPECT_EXIT(path_without_proc(base), ::testing::ExitedWithCode(0), "");
}

}  // namespace
