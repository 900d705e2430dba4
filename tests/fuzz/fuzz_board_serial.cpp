// SPDX-License-Identifier: BSD-3-Clause
// Fuzzes the serial first-line read against the plain stream reading.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "output_parsers.h"
#include "reference_reading.h"

// Parses arbitrary bytes as tool output and aborts on a broken property, which libFuzzer reports
// as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The explicit size keeps zero bytes inside the input.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string serial;
    tarquell::parse_board_serial(bytes, "", serial);

    // A 5000-character line must give its first 4095: the reference's 4096-byte buffer keeps one
    // for the terminator.
    if (serial.size() > tarquell::max_line_chars || serial.find('\n') != std::string::npos ||
        serial.find('\0') != std::string::npos || serial != reference_board_serial(bytes)) {
        std::fprintf(stderr, "property violated: got %zu bytes\n", serial.size());
        std::abort();
    }
    return 0;
}
