// SPDX-License-Identifier: BSD-3-Clause
#include "getcpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "hex_text.h"
#include "output_parsers.h"
#include "scratch_output.h"
#include "tool_lookup.h"

namespace {

#if defined(__x86_64__) || defined(__i386__)
void real_cpuid_leaf1(std::uint32_t& eax, std::uint32_t& edx) {
    // Leaf 1 exists on every x86-64 processor, so the max-leaf query that
    // __get_cpuid makes first (a second trap on a hypervisor) is skipped.
    unsigned int a = 0;
    unsigned int b = 0;
    unsigned int c = 0;
    unsigned int d = 0;
    __cpuid(1, a, b, c, d);
    eax = a;
    edx = d;
}
#else
// No CPUID instruction: the leaf reports nothing, which sends root to the
// firmware tables as it would on an x86 processor that reports zeros.
void real_cpuid_leaf1(std::uint32_t& eax, std::uint32_t& edx) {
    eax = 0;
    edx = 0;
}
#endif

bool get_cpu_id_by_asm(std::string& cpu_id, const tarquell::CpuSources& sources) {
    std::uint32_t s1 = 0;  // EDX: feature flags
    std::uint32_t s2 = 0;  // EAX: processor signature
    sources.cpuid_leaf1(s2, s1);
    if (s1 == 0 && s2 == 0) {
        return false;
    }
    // Each register's bytes in memory order, the order in which the firmware
    // tables store the processor ID: "%08X%08X" of the byte-reversed values.
    unsigned char bytes[8];
    std::memcpy(bytes, &s2, 4);
    std::memcpy(bytes + 4, &s1, 4);
    char cpu[16];
    tarquell::write_hex(cpu, bytes, sizeof bytes, tarquell::upper_hex);
    cpu_id.assign(cpu, sizeof cpu);
    return true;
}

// Reads the tool's output from the start, a chunk at a time, until the scan
// has what it needs.
void scan_output(const tarquell::ScratchOutput& scratch, std::string& cpu_id) {
    tarquell::CpuIdScan scan("ID:", cpu_id);
    char buf[8192];
    off_t offset = 0;
    while (true) {
        const ssize_t n = scratch.read(offset, buf, sizeof buf);
        if (n == 0) {
            scan.finish();
        }
        if (n <= 0 || !scan.feed(std::string_view(buf, static_cast<std::size_t>(n)))) {
            return;
        }
        offset += n;
    }
}

// The tool runs directly, as the serial's does: no shell, no filter found
// through PATH. Its exit status counts for nothing, but a tool killed, or
// one that reached the output bound, gave no answer. The scan keeps what a
// "grep ID" of its output would have kept.
bool get_cpu_id_by_system(std::string& cpu_id, const tarquell::Host& host) {
    tarquell::ScratchOutput scratch(".dmidecode_result", ".txt", host);
    if (!scratch.created()) {
        return false;
    }
    // A tool found nowhere prints no "ID" line: nothing to read.
    const std::string tool = tarquell::find_tool("dmidecode", host);
    if (tool.empty()) {
        return false;
    }
    const char* const argv[] = {tool.c_str(), "-t", "4", nullptr};
    if (scratch.run(argv)) {
        scan_output(scratch, cpu_id);
    }
    return !cpu_id.empty();
}

bool get_cpu_id(std::string& cpu_id, const tarquell::CpuSources& sources, const tarquell::Host& host) {
    if (get_cpu_id_by_asm(cpu_id, sources)) {
        return true;
    }
    return sources.real_uid() == 0 && get_cpu_id_by_system(cpu_id, host);
}

constexpr tarquell::CpuSources real_sources{real_cpuid_leaf1, ::getuid};

}  // namespace

namespace tarquell {

std::string getcpu(const CpuSources& sources, const Host& host) {
    std::string cpu_id;
    get_cpu_id(cpu_id, sources, host);
    return cpu_id;
}

}  // namespace tarquell

std::string getcpu(const tarquell::Host& host) {
    return tarquell::getcpu(real_sources, host);
}

std::string getcpu() {
    return tarquell::getcpu(real_sources);
}
