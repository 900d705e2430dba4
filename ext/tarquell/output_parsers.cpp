#include "output_parsers.h"

#include <algorithm>
#include <iterator>

namespace tarquell {
namespace {

// The part of a line that a zero-terminated buffer would hold.
std::string_view line_text(std::string_view line) {
    return line.substr(0, line.find('\0'));
}

void append_without_spaces(std::string_view text, std::string& out) {
    std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return c != ' '; });
}

}  // namespace

void parse_cpu_id(std::string_view output, const char* match_words, std::string& cpu_id) {
    const std::string_view match(match_words);
    std::size_t pos = 0;
    while (pos < output.size()) {
        const std::size_t end = output.find('\n', pos);
        if (end == std::string_view::npos || end - pos > max_line_chars) {
            return;
        }
        const std::string_view text = line_text(output.substr(pos, end - pos));
        pos = end + 1;
        const std::size_t at = text.find(match);
        if (at == std::string_view::npos) {
            continue;
        }
        append_without_spaces(text.substr(at + match.size()), cpu_id);
        if (!cpu_id.empty()) {
            return;
        }
    }
}

void parse_board_serial(std::string_view output, const char* /*match_words*/, std::string& board_serial) {
    const std::string_view first = output.substr(0, std::min(output.find('\n'), max_line_chars));
    board_serial.assign(line_text(first));
}

}  // namespace tarquell
