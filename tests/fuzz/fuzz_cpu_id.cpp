// Fuzzes the processor-record scan against the plain stream reading.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
    return 0;
}
