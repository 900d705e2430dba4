// SPDX-License-Identifier: BSD-3-Clause
// Fuzzes the processor-record scan against the plain stream reading, and the
// streaming scan of the tool's output, fed in chunks of every size, against
// that reading of what "grep ID" would have printed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "output_parsers.h"
#include "reference_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string cpu_id;
    tarquell::parse_cpu_id(bytes, "ID:", cpu_id);

    if (cpu_id.size() > tarquell::max_line_chars || cpu_id.find(' ') != std::string::npos ||
        cpu_id.find('\n') != std::string::npos || cpu_id != reference_cpu_id(bytes, "ID:")) {
        std::fprintf(stderr, "property violated: got %zu bytes\n", cpu_id.size());
        std::abort();
    }

    const std::string expected = reference_cpu_id(reference_grep_id(bytes), "ID:");
    const std::size_t chunk = size == 0 ? 1 : 1 + data[0] % 64;
    std::string streamed;
    tarquell::CpuIdScan scan("ID:", streamed);
    bool more = true;
    for (std::size_t pos = 0; more && pos < bytes.size(); pos += chunk) {
        more = scan.feed(std::string_view(bytes).substr(pos, chunk));
    }
    if (more) {
        scan.finish();
    }
    if (streamed != expected) {
        std::fprintf(stderr, "stream property violated: got %zu bytes, want %zu\n", streamed.size(),
                     expected.size());
        std::abort();
    }
    return 0;
}
