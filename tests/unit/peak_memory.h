// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_PEAK_MEMORY_H
#define TARQUELL_PEAK_MEMORY_H

#include <fstream>
#include <string>

// This process's peak resident memory so far (VmHWM), in KiB; -1 when
// /proc does not say.
inline long peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

#endif
