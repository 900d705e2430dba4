// SPDX-License-Identifier: BSD-3-Clause
// Every C library call a probe makes, failed in turn. Each probe runs once to
// list its calls (the positions), then once per position and error with that
// one call failing, each run in a child process of its own so that a crash is
// seen, not suffered. After each run: no crash and no sanitizer report, the
// descriptors as before, no child left (running or zombie), nothing left in
// the scratch directory, and the right answer or the probe's failure value;
// where the failure is EINTR of a call that correct code repeats (see
// fault_shim.c), the right answer. The positions are found afresh on every
// run, so the cases follow the probes as they change.
//
// Each case's process holds what a host would: a child of its own that has
// ended and is not yet reaped, which must stay so; a signal blocked and two
// ignored, which the tool must not inherit (the planted tool answers wrongly
// when it does); its standard output on a file, where nothing but the
// serial's trace may appear.
//
// Each case is a test named PROBE.FUNCTION_N_ERRNO; with TQ_FAULTS_RESULTS
// set, each also appends "unit PROBE FUNCTION N ERRNO ok|FAIL WHY" (tab
// separated) to that file.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fault_shim.h"
#include "getboard.h"
#include "getcpu.h"
#include "getmac.h"
#include "environment_snapshot.h"
#include "eth0_address.h"

// Set by the sanitizer runtime where there is one.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace {

namespace fs = std::filesystem;

// The planted tool prints this: the serial's first line and a processor
// record's ID line.
constexpr char tool_output[] = "SN-FAULTS\n\tID: 0A 0B 0C 0D\n";
// Someone else's file at the preferred scratch name.
constexpr char planted_name[] = "dmidecode_result.txt";
constexpr char planted_bytes[] = "someone's data\n";

bool every_case(const std::string&, int) {
    return true;
}

struct Probe {
    std::string name;
    // Runs the probe with dir, a fresh scratch directory (ending in '/'),
    // as the working directory.
    std::function<std::string(const std::string& dir)> run;
    std::string expected;
    // What the probe documents for a failed step besides "".
    std::string failed;
    bool planted = false;
    // Made append-only (chattr +a): the one name that cannot be removed
    // again may stay, but empty. Run unfailed only.
    bool append_only = false;
    // Another file takes the name right after the probe created it: that
    // file must stay as it was. Run unfailed only.
    bool replaced = false;
    // Which of its calls and errors it is failed with; null: run unfailed
    // only.
    bool (*swept)(const std::string& function, int error) = every_case;
};

void zero_leaf1(std::uint32_t& eax, std::uint32_t& edx) {
    eax = edx = 0;
}
uid_t root() {
    return 0;
}

// The host judges where the file would really go: the directory itself
// (its path without a final slash) or one inside it.
bool inside(const char* path, void* context) {
    const auto* dir = static_cast<const std::string*>(context);
    const std::string judged = std::string(path) + "/";
    return judged.compare(0, dir->size(), *dir) == 0;
}

// Settings of the planted tool (ext/tarquell/tests/fake/dmidecode) that a
// probe adds to its environment. The tool is to find the room for its answer
// reserved: 64 KiB, what the probes reserve.
constexpr char wants_reserved_room[] = "FAKE_DMIDECODE_ROOM=65536";
// The tool is to find its output bound set within 5 s of its start: the
// probes set it at once, or kill the tool.
constexpr char wants_its_bound[] = "FAKE_DMIDECODE_BOUND_WAIT=5";

// The environments the probes are handed, set up by main() with the planted
// tool first on their PATH: by the setting added ("" for none).
std::map<std::string, std::unique_ptr<const tarquell::EnvironmentSnapshot>> tool_environments;

tarquell::Host tool_host(const std::string& setting = "") {
    tarquell::Host host;
    host.environment = tool_environments.at(setting)->entries();
    return host;
}

using ProbeRun = std::function<std::string(const std::string&)>;

// The probe with one of the shim's modes set to value while it runs.
ProbeRun in_mode(ProbeRun run, void (*set_mode)(int), int value) {
    return [run, set_mode, value](const std::string& dir) {
        set_mode(value);
        std::string answer = run(dir);
        set_mode(0);
        return answer;
    };
}

// The probe as it runs on a file system that cannot make unnamed files (or a
// kernel that has none, which answers EISDIR or EINVAL): the named file, its
// removal and its checks.
ProbeRun without_unnamed_files(ProbeRun run, int refusal = EOPNOTSUPP) {
    return in_mode(std::move(run), tq_fault_no_tmpfile, refusal);
}

// The probe on a file system with almost no free room: the room for the
// answer is reserved before the tool runs.
ProbeRun low_on_room(ProbeRun run) {
    return in_mode(std::move(run), tq_fault_low_room, 1);
}

// The probe on a kernel without pidfd_open: the tool is waited for without
// a time bound, and killed by its number.
ProbeRun without_pidfd(ProbeRun run) {
    return in_mode(std::move(run), tq_fault_no_pidfd, 1);
}

// Without pidfd_open, an output bound reported as set on a child that has
// already ended (ESRCH) leaves the tool, which in truth runs on, unbounded
// and waited for: the module is right, and the tool would say it was not.
bool bound_not_faked_away(const std::string& function, int error) {
    return !(function == "prlimit" && error == ESRCH);
}

// The probe where fstat shows the file as a file system that maps owners or
// modes would: not this process's own, or open to its group.
std::function<std::string(const std::string&)> on_foreign_files(
    std::function<std::string(const std::string&)> run, unsigned uid_delta, unsigned mode_bits) {
    return [run, uid_delta, mode_bits](const std::string& dir) {
        tq_fault_foreign_files(uid_delta, mode_bits);
        std::string answer = run(dir);
        tq_fault_foreign_files(0, 0);
        return answer;
    };
}

// The probe where someone renames another file (planted_bytes) over the
// named file the moment it is created, before the name is removed.
std::function<std::string(const std::string&)> with_name_taken_over(
    std::function<std::string(const std::string&)> run) {
    return [run](const std::string& dir) {
        tq_fault_replace_created(planted_bytes);
        std::string answer = run(dir);
        tq_fault_replace_created(nullptr);
        return answer;
    };
}

std::vector<Probe> probes() {
    const std::string board_serial = "SN-FAULTS";
    const auto cpu = [](const std::string&) { return tarquell::getcpu({zero_leaf1, root}, tool_host()); };
    const auto cpu_wanting_room = [](const std::string&) {
        return tarquell::getcpu({zero_leaf1, root}, tool_host(wants_reserved_room));
    };
    std::vector<Probe> list = {
        {"mac", [](const std::string&) { return getmac(); }, eth0_address(), "000000000000"},
        {"cpu_fallback", cpu, "0A0B0C0D", ""},
        {"cpu_fallback_named", without_unnamed_files(cpu), "0A0B0C0D", ""},
        {"cpu_fallback_low_room", low_on_room(cpu_wanting_room), "0A0B0C0D", ""},
    };
    if (::getuid() == 0) {  // the serial is read as root only
        const auto board = [](const std::string& dir) { return getboardserial(dir.c_str(), tool_host()); };
        const auto judged = [](const std::string& dir) {
            tarquell::Host host = tool_host();
            std::string where = dir;
            host.allows_path = inside;
            host.context = &where;
            return getboardserial(dir.c_str(), host);
        };
        const auto board_wanting_bound = [](const std::string& dir) {
            return getboardserial(dir.c_str(), tool_host(wants_its_bound));
        };
        list.push_back({"board", board, board_serial, ""});
        list.push_back({"board_named", without_unnamed_files(board), board_serial, ""});
        list.push_back({"board_named_eisdir", without_unnamed_files(board, EISDIR), board_serial, "", false,
                        false, false, nullptr});
        list.push_back({"board_named_einval", without_unnamed_files(board, EINVAL), board_serial, "", false,
                        false, false, nullptr});
        list.push_back({"board_without_pidfd", without_pidfd(board_wanting_bound), board_serial, "", false,
                        false, false, bound_not_faked_away});
        list.push_back({"board_taken", without_unnamed_files(board), board_serial, "", true});
        list.push_back({"board_judged", judged, board_serial, ""});
        // Not private as the kernel shows it: "", and the tool never runs.
        list.push_back({"board_foreign_owner", on_foreign_files(board, 1, 0), "", ""});
        list.push_back({"board_group_readable", on_foreign_files(board, 0, S_IRGRP), "", ""});
        list.push_back({"board_named_group_readable",
                        without_unnamed_files(on_foreign_files(board, 0, S_IRGRP)), "", ""});
        // The name cannot be removed, so the file would keep a name: "".
        list.push_back({"board_named_append_only", without_unnamed_files(board), "", "", false, true});
        // Ours lost its name to the other file, so it is unnamed: the answer.
        list.push_back({"board_replaced", with_name_taken_over(without_unnamed_files(board)), board_serial,
                        "", false, false, true});
    }
    return list;
}

// Descriptor number to what it refers to, without the listing's own.
std::map<int, std::string> descriptors() {
    std::map<int, std::string> fds;
    DIR* d = ::opendir("/proc/self/fd");
    if (d == nullptr) {
        return fds;
    }
    while (const dirent* e = ::readdir(d)) {
        const int fd = std::atoi(e->d_name);
        if (e->d_name[0] == '.' || fd == ::dirfd(d)) {
            continue;
        }
        char target[4096] = {};
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        (void)!::readlink(link.c_str(), target, sizeof target - 1);
        fds[fd] = target;
    }
    ::closedir(d);
    return fds;
}

// Items as "a; b; c".
std::string joined(const std::vector<std::string>& items, const char* separator = "; ") {
    std::string text;
    for (const auto& item : items) {
        text += (text.empty() ? "" : separator) + item;
    }
    return text;
}

std::string descriptor_changes(const std::map<int, std::string>& before,
                               const std::map<int, std::string>& after) {
    std::vector<std::string> changes;
    for (const auto& [fd, target] : after) {
        const auto was = before.find(fd);
        if (was == before.end() || was->second != target) {
            changes.push_back("left open: " + std::to_string(fd) + " " + target);
        }
    }
    for (const auto& [fd, target] : before) {
        if (after.count(fd) == 0) {
            changes.push_back("closed: " + std::to_string(fd) + " " + target);
        }
    }
    return joined(changes);
}

// This process's children as "PID STATE (COMMAND)"; each is then killed and
// reaped, so that one case's leftovers are not the next one's.
std::string children_left() {
    std::vector<std::string> children;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const std::size_t paren = stat.rfind(')');
        if (paren == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(paren + 2));
        std::string state;
        std::string ppid;
        rest >> state >> ppid;
        if (ppid == self) {
            children.push_back(pid + " " + state + " " +
                               stat.substr(stat.find('('), paren - stat.find('(') + 1));
            ::kill(std::stoi(pid), SIGKILL);
            ::waitpid(std::stoi(pid), nullptr, 0);
        }
    }
    return joined(children);
}

// Text with its line ends and tabs shown, and cut short.
std::string shown(const std::string& text) {
    std::string out;
    for (const char c : text.substr(0, 120)) {
        out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : std::string(1, c);
    }
    return text.size() > 120 ? out + "..." : out;
}

// What the case's standard output holds besides the serial's trace, shown;
// empty when nothing. The trace is "dmidecode:" and the scratch path, with
// no line end: the preferred name, or a sibling with a tag before ".txt".
std::string besides_trace(const std::string& out, const std::string& dir) {
    const std::string start = "dmidecode:" + dir + "/dmidecode_result";
    const std::string end = ".txt";
    if (out.empty()) {
        return "";
    }
    if (out.size() >= start.size() + end.size() && out.compare(0, start.size(), start) == 0 &&
        out.compare(out.size() - end.size(), end.size(), end) == 0) {
        const std::string tag = out.substr(start.size(), out.size() - start.size() - end.size());
        if (tag.empty() ||
            (tag.size() > 1 && tag[0] == '.' &&
             std::all_of(tag.begin() + 1, tag.end(), [](unsigned char c) { return std::isalnum(c); }))) {
            return "";
        }
    }
    return shown(out);
}

struct Outcome {
    std::string ended;  // how the case's process ended, when not with status 0
    std::string answer;
    bool injected = false;
    int bad_closes = 0;
    std::string descriptors;
    std::string children;
    bool bystander_reaped = false;  // the ended child of its own that was not the probe's
    std::string output;             // what standard output holds besides the trace, shown
    bool leaked = false;
    std::string left;  // what the scratch directory holds that it should not
    std::vector<std::string> calls;
};

// The case's own process: runs the probe between two looks at itself and
// writes what it saw to report_fd, one item a line.
[[noreturn]] void run_in_child(const Probe& probe, const std::string& dir, const char* function, int nth,
                               int error, int report_fd) {
    ::alarm(30);  // a hang ends as SIGALRM
    // A file of its own: the serial's trace goes there, and so would the
    // output of a tool that was not sent to the scratch file.
    const int out = ::memfd_create("case-stdout", MFD_CLOEXEC);
    ::dup2(out, STDOUT_FILENO);
    ::close(out);
    // As servers run: SIGHUP blocked, SIGPIPE and SIGXFSZ ignored (Apache's
    // workers). Never SIGALRM, which ends a hang.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    // A child of the host's that has ended and is not reaped yet, as one of a
    // server's is until its SIGCHLD handler runs: the probe must wait for
    // its own child only, never for any.
    const pid_t bystander = ::fork();
    if (bystander == 0) {
        ::_exit(0);
    }
    siginfo_t ended{};
    ::waitid(P_PID, bystander, &ended, WEXITED | WNOWAIT);
    if (::chdir(dir.c_str()) != 0) {
        ::_exit(3);
    }
    const auto before = descriptors();
    std::string answer;
    tq_fault_arm(function, nth, error);
    try {
        answer = probe.run(dir + "/");
    } catch (const std::exception& e) {
        answer = std::string("exception: ") + e.what();
    }
    tq_fault_disarm();
    siginfo_t still{};
    const bool bystander_reaped =
        ::waitid(P_PID, bystander, &still, WEXITED | WNOHANG | WNOWAIT) != 0 || still.si_pid != bystander;
    ::waitpid(bystander, nullptr, 0);
    std::fflush(stdout);
    std::string output;
    char buf[4096];
    ssize_t got = 0;
    while ((got = ::pread(STDOUT_FILENO, buf, sizeof buf, static_cast<off_t>(output.size()))) > 0) {
        output.append(buf, static_cast<std::size_t>(got));
    }
    std::ostringstream report;
    report << answer << '\n' << tq_fault_injected() << ' ' << tq_fault_bad_closes() << '\n';
    report << descriptor_changes(before, descriptors()) << '\n';
    report << children_left() << '\n' << bystander_reaped << '\n' << besides_trace(output, dir) << '\n';
    const bool leaked =
        __lsan_do_recoverable_leak_check != nullptr && __lsan_do_recoverable_leak_check() != 0;
    report << leaked << '\n';
    for (std::size_t i = 0; i < tq_fault_calls(); ++i) {
        report << tq_fault_call(i) << ' ';
    }
    report << '\n';
    const std::string text = report.str();
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(report_fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::_exit(4);
        }
        done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
}

std::string what_is_left(const fs::path& dir, bool planted, bool append_only) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename();
        if (append_only && name == planted_name && fs::is_regular_file(entry.path()) &&
            fs::file_size(entry.path()) == 0) {
            continue;
        }
        if (planted && name == planted_name) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            if (bytes != planted_bytes || fs::is_symlink(entry.path())) {
                left.emplace_back("the planted file changed");
            }
            continue;
        }
        left.push_back(name);
    }
    if (planted && !fs::exists(dir / planted_name)) {
        left.emplace_back("the planted file is gone");
    }
    return joined(left, ", ");
}

void set_append_only(const fs::path& dir, bool on) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        std::perror("FS_IOC_GETFLAGS");
        std::exit(2);
    }
    flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
        std::perror("FS_IOC_SETFLAGS");
        std::exit(2);
    }
    ::close(fd);
}

Outcome run_case(const Probe& probe, const char* function, int nth, int error) {
    std::string pattern = (fs::temp_directory_path() / "tq-faults-XXXXXX").string();
    // Canonical: the host of board_judged compares it with what the kernel says.
    const fs::path dir = fs::canonical(::mkdtemp(pattern.data()));
    if (probe.planted) {
        std::ofstream(dir / planted_name, std::ios::binary) << planted_bytes;
    }
    if (probe.append_only) {
        set_append_only(dir, true);
    }
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        std::exit(2);
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        run_in_child(probe, dir.string(), function, nth, error, pipe_fds[1]);
    }
    ::close(pipe_fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);

    Outcome out;
    if (WIFSIGNALED(status)) {
        out.ended =
            "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    } else if (WEXITSTATUS(status) != 0) {
        out.ended = "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    std::istringstream report(text);
    std::string line;
    std::getline(report, out.answer);
    report >> out.injected >> out.bad_closes;
    std::getline(report, line);
    std::getline(report, out.descriptors);
    std::getline(report, out.children);
    std::getline(report, line);
    out.bystander_reaped = line == "1";
    std::getline(report, out.output);
    report >> out.leaked;
    std::getline(report, line);
    std::getline(report, line);
    std::istringstream calls(line);
    for (std::string call; calls >> call;) {
        out.calls.push_back(call);
    }
    if (out.ended.empty() && text.empty()) {
        out.ended = "no report";
    }
    if (probe.append_only) {
        set_append_only(dir, false);
    }
    out.left = what_is_left(dir, probe.planted || probe.replaced, probe.append_only);
    fs::remove_all(dir);
    return out;
}

// What went wrong, one item each; empty when the case holds. function null:
// the run without a failure, which must give the right answer.
std::vector<std::string> judge(const Probe& probe, const Outcome& o, const char* function, int error) {
    std::vector<std::string> problems;
    const auto add = [&](const std::string& what) { problems.push_back(what); };
    if (!o.ended.empty()) {
        add("the process " + o.ended);
    }
    if (function != nullptr && !o.injected && o.ended.empty()) {
        add("the failing call was never reached");
    }
    if (o.bad_closes > 0) {
        add("closed " + std::to_string(o.bad_closes) + " descriptor(s) that were not open");
    }
    if (!o.descriptors.empty()) {
        add("descriptors: " + o.descriptors);
    }
    if (!o.children.empty()) {
        add("children left: " + o.children);
    }
    if (o.bystander_reaped) {
        add("reaped a child that was not its own");
    }
    if (!o.output.empty()) {
        add("standard output holds \"" + o.output + "\"");
    }
    if (o.leaked) {
        add("memory leaked (LeakSanitizer's report is on standard error)");
    }
    if (!o.left.empty()) {
        add("in the scratch directory: " + o.left);
    }
    const bool must_be_right = function == nullptr || tq_fault_must_survive(function, error) != 0;
    if (o.answer != probe.expected && (must_be_right || (!o.answer.empty() && o.answer != probe.failed))) {
        add("answered \"" + o.answer + "\", " +
            (must_be_right ? "not the right \"" + probe.expected + "\""
                           : "neither the right \"" + probe.expected + "\" nor \"\""));
    }
    return problems;
}

void record(const std::string& line) {
    if (const char* path = std::getenv("TQ_FAULTS_RESULTS")) {
        std::ofstream(path, std::ios::app) << line << '\n';
    }
}

class FaultCase : public ::testing::Test {
public:
    FaultCase(const Probe& probe, std::string function, int nth, std::size_t error)
        : probe_(probe), function_(std::move(function)), nth_(nth), error_(error) {}

    void TestBody() override {
        const int value = tq_fault_error_value(error_);
        const Outcome o = run_case(probe_, function_.c_str(), nth_, value);
        const auto problems = judge(probe_, o, function_.c_str(), value);
        record("unit\t" + probe_.name + "\t" + function_ + "\t" + std::to_string(nth_) + "\t" +
               tq_fault_error_name(error_) + "\t" + (problems.empty() ? "ok\t" : "FAIL\t") +
               joined(problems));
        for (const auto& p : problems) {
            ADD_FAILURE() << p;
        }
    }

private:
    const Probe& probe_;
    std::string function_;
    int nth_;
    std::size_t error_;
};

class Unfailed : public ::testing::Test {
public:
    Unfailed(const Probe& probe, Outcome outcome) : probe_(probe), outcome_(std::move(outcome)) {}
    void TestBody() override {
        auto problems = judge(probe_, outcome_, nullptr, 0);
        // Every probe here reaches the C library: no call seen means the
        // wrappers are not in front of it, and its cases would be none.
        if (outcome_.calls.empty()) {
            problems.push_back("the wrappers saw no call");
        }
        if (!problems.empty()) {
            record("unit\t" + probe_.name + "\t-\t0\t-\tFAIL\tunfailed run: " + joined(problems));
        }
        for (const auto& p : problems) {
            ADD_FAILURE() << p;
        }
    }

private:
    const Probe& probe_;
    Outcome outcome_;
};

// Each check above fires on a probe that does what it looks for: a check
// that cannot fail would pass every case.
char* volatile leak_sink;

TEST(TheDriver, SeesEachKindOfFault) {
    const struct {
        const char* what;
        std::function<std::string(const std::string&)> run;
        const char* seen;
    } cases[] = {
        {"a descriptor left open",
         [](const std::string&) {
             (void)::open("/dev/null", O_RDONLY);
             return "OK";
         },
         "descriptors: left open"},
        {"someone else's descriptor closed",
         [](const std::string&) {
             ::close(STDOUT_FILENO);
             return "OK";
         },
         "descriptors: closed"},
        {"a second close",
         [](const std::string&) {
             const int fd = ::open("/dev/null", O_RDONLY);
             ::close(fd);
             ::close(fd);
             return "OK";
         },
         "not open"},
        {"a zombie",
         [](const std::string&) {
             if (::fork() == 0) {
                 ::_exit(0);
             }
             return "OK";
         },
         "children left"},
        {"someone else's child reaped",
         [](const std::string&) {
             (void)::waitpid(-1, nullptr, 0);
             return "OK";
         },
         "not its own"},
        {"output on the host's standard output",
         [](const std::string& dir) {
             std::printf("dmidecode:%sdmidecode_result.txtSN-FAULTS\n", dir.c_str());
             std::fflush(stdout);
             return "OK";
         },
         "standard output holds \"dmidecode:"},
        {"a file left",
         [](const std::string& dir) {
             std::ofstream(dir + "left");
             return "OK";
         },
         "in the scratch directory: left"},
        {"a crash", [](const std::string&) -> std::string { std::abort(); }, "the process"},
        {"a wrong answer", [](const std::string&) { return "WRONG"; }, "answered \"WRONG\""},
        {"leaked memory",
         [](const std::string&) {
             leak_sink = new char[64];
             leak_sink = nullptr;
             return "OK";
         },
         "memory leaked"},
    };
    for (const auto& c : cases) {
        if (std::strcmp(c.what, "leaked memory") == 0 && __lsan_do_recoverable_leak_check == nullptr) {
            continue;  // seen only with LeakSanitizer
        }
        const Probe probe{c.what, c.run, "OK", ""};
        EXPECT_NE(joined(judge(probe, run_case(probe, nullptr, 0, 0), nullptr, 0)).find(c.seen),
                  std::string::npos)
            << c.what;
    }
    const Probe quiet{"no calls", [](const std::string&) { return "OK"; }, "OK", ""};
    EXPECT_EQ(joined(judge(quiet, run_case(quiet, "kill", 1, EIO), "kill", EIO)),
              "the failing call was never reached");
}

// Runs each probe unfailed and registers its cases.
void register_cases(const std::vector<Probe>& list) {
    for (const Probe& probe : list) {
        Outcome unfailed = run_case(probe, nullptr, 0, 0);
        std::map<std::string, int> count;
        std::vector<std::string> order;
        std::string listing;
        for (const auto& call : unfailed.calls) {
            if (count[call]++ == 0) {
                order.push_back(call);
            }
            listing += " " + call;
        }
        std::printf("%s: %zu calls:%s\n", probe.name.c_str(), unfailed.calls.size(), listing.c_str());
        ::testing::RegisterTest(
            probe.name.c_str(), "unfailed", nullptr, nullptr, __FILE__, __LINE__,
            [&probe, unfailed]() -> ::testing::Test* { return new Unfailed(probe, unfailed); });
        if (probe.append_only || probe.replaced || probe.swept == nullptr) {
            continue;
        }
        for (const auto& function : order) {
            for (int nth = 1; nth <= count[function]; ++nth) {
                for (std::size_t e = 0; e < tq_fault_errors(); ++e) {
                    if (tq_fault_applies(function.c_str(), tq_fault_error_value(e)) == 0 ||
                        !probe.swept(function, tq_fault_error_value(e))) {
                        continue;
                    }
                    const std::string name =
                        function + "_" + std::to_string(nth) + "_" + tq_fault_error_name(e);
                    ::testing::RegisterTest(probe.name.c_str(), name.c_str(), nullptr, nullptr, __FILE__,
                                            __LINE__, [&probe, function, nth, e]() -> ::testing::Test* {
                                                return new FaultCase(probe, function, nth, e);
                                            });
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The planted tool first on PATH, printing tool_output.
    std::string pattern = (fs::temp_directory_path() / "tq-faults-tool-XXXXXX").string();
    const fs::path tool_dir = ::mkdtemp(pattern.data());
    std::ofstream(tool_dir / "output", std::ios::binary) << tool_output;
    ::setenv("PATH", (std::string(FAKE_TOOL_DIR) + ":" + std::getenv("PATH")).c_str(), 1);
    ::setenv("FAKE_DMIDECODE_OUTPUT", (tool_dir / "output").c_str(), 1);
    for (const std::string setting : {"", wants_reserved_room, wants_its_bound}) {
        std::vector<std::string> entries;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            entries.emplace_back(*entry);
        }
        if (!setting.empty()) {
            entries.push_back(setting);
        }
        tool_environments[setting] =
            std::make_unique<const tarquell::EnvironmentSnapshot>(std::move(entries));
    }

    static const std::vector<Probe> list = probes();
    register_cases(list);
    const int status = RUN_ALL_TESTS();
    fs::remove_all(tool_dir);
    return status;
}
