// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_HEX_TEXT_H
#define TARQUELL_HEX_TEXT_H

#include <cstddef>

namespace tarquell {

constexpr char upper_hex[] = "0123456789ABCDEF";
constexpr char lower_hex[] = "0123456789abcdef";

// Writes two digits per byte, in the order the bytes lie, into out (2 * n
// characters, no terminator).
inline void write_hex(char* out, const unsigned char* bytes, std::size_t n, const char* digits) {
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0fU];
    }
}

}  // namespace tarquell

#endif
