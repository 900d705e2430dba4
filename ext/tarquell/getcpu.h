// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_GETCPU_H
#define TARQUELL_GETCPU_H

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "host.h"

// The processor identifier: 16 upper-case hex digits, EAX then EDX of CPUID
// leaf 1 in memory byte order; empty when nothing was found. A processor
// without CPUID (arm64) reports nothing there, so, as root, the identifier
// comes from the firmware tables' processor records instead.
std::string getcpu();
std::string getcpu(const tarquell::Host& host);

namespace tarquell {

// Where the probe gets its facts. The module always uses the real ones; the
// unit tests substitute them to reach the firmware-table fallback, which a
// real x86-64 processor never takes.
struct CpuSources {
    void (*cpuid_leaf1)(std::uint32_t& eax, std::uint32_t& edx);
    uid_t (*real_uid)();
};

std::string getcpu(const CpuSources& sources, const Host& host = Host{});

}  // namespace tarquell

#endif
