// SPDX-License-Identifier: BSD-3-Clause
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

// The processor records' output scanned as it streams in, as the pipeline
// "dmidecode -t 4 | grep ID" then parse_cpu_id would have read it: only the
// lines that contain "ID" reach the parser, each ending in a line end, the
// last one too, as grep ends every line it prints. The scan stops where the
// parser does, so no more is read than it needs, and at most one line is
// kept at a time.
class CpuIdScan {
public:
    CpuIdScan(const char* match_words, std::string& cpu_id) : match_(match_words), cpu_id_(cpu_id) {}
    // Takes the next bytes of output; false once the parser has stopped.
    bool feed(std::string_view chunk);
    // The output has ended: a last line without a line end is scanned too.
    void finish();

private:
    void append(std::string_view part);
    void end_line();

    std::string_view match_;
    std::string& cpu_id_;
    std::string line_;     // the current line's first max_line_chars + 1 bytes
    char last_ = '\0';     // the current line's last byte so far
    bool has_id_ = false;  // the current line contains "ID"
    bool done_ = false;
};

// Sets board_serial to the text of the first line, without its line end,
// cut to max_line_chars. match_words is accepted for symmetry and not used.
void parse_board_serial(std::string_view output, const char* match_words, std::string& board_serial);

}  // namespace tarquell

#endif
