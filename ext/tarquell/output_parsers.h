#ifndef TARQUELL_OUTPUT_PARSERS_H
#define TARQUELL_OUTPUT_PARSERS_H

#include <string>
#include <string_view>

namespace tarquell {

// Lines are read as a 4096-byte line buffer reads them: at most 4095
// characters, and a line's text ends at its first zero byte.
constexpr std::size_t max_line_chars = 4095;

// Scans complete lines (a last line without a line end is not examined, and
// scanning stops at the first line longer than max_line_chars) for the first
// one whose text contains match_words and yields something after it with every
// space removed; appends that to cpu_id.
void parse_cpu_id(std::string_view output, const char* match_words, std::string& cpu_id);

// Sets board_serial to the text of the first line, without its line end,
// cut to max_line_chars. match_words is accepted for symmetry and not used.
void parse_board_serial(std::string_view output, const char* match_words, std::string& board_serial);

}  // namespace tarquell

#endif
