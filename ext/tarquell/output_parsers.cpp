// SPDX-License-Identifier: BSD-3-Clause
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

// One complete line of the ID scan; true when the scan stops here.
bool scan_cpu_id_line(std::string_view line, std::string_view match, std::string& cpu_id) {
    if (line.size() > max_line_chars) {
        return true;
    }
    const std::string_view text = line_text(line);
    const std::size_t at = text.find(match);
    if (at == std::string_view::npos) {
        return false;
    }
    append_without_spaces(text.substr(at + match.size()), cpu_id);
    return !cpu_id.empty();
}

}  // namespace

void parse_cpu_id(std::string_view output, const char* match_words, std::string& cpu_id) {
    const std::string_view match(match_words);
    std::size_t pos = 0;
    while (pos < output.size()) {
        const std::size_t end = output.find('\n', pos);
        if (end == std::string_view::npos || scan_cpu_id_line(output.substr(pos, end - pos), match, cpu_id)) {
            return;
        }
        pos = end + 1;
    }
}

bool CpuIdScan::feed(std::string_view chunk) {
    while (!done_ && !chunk.empty()) {
        const std::size_t end = chunk.find('\n');
        append(chunk.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        end_line();
        chunk.remove_prefix(end + 1);
    }
    return !done_;
}

void CpuIdScan::finish() {
    if (!done_ && !line_.empty()) {
        end_line();
    }
}

// Of a line too long for the parser only whether it holds "ID" matters (the
// parser stops at it), so no more than max_line_chars + 1 bytes are kept.
void CpuIdScan::append(std::string_view part) {
    if (part.empty()) {
        return;
    }
    // "ID" may straddle two chunks.
    has_id_ = has_id_ || part.find("ID") != std::string_view::npos || (last_ == 'I' && part.front() == 'D');
    line_.append(part.substr(0, max_line_chars + 1 - line_.size()));
    last_ = part.back();
}

void CpuIdScan::end_line() {
    if (has_id_) {
        done_ = scan_cpu_id_line(line_, match_, cpu_id_);
    }
    line_.clear();
    has_id_ = false;
    last_ = '\0';
}

void parse_board_serial(std::string_view output, const char* /*match_words*/, std::string& board_serial) {
    const std::string_view first = output.substr(0, std::min(output.find('\n'), max_line_chars));
    board_serial.assign(line_text(first));
}

}  // namespace tarquell
