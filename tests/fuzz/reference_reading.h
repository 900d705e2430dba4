// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_REFERENCE_READING_H
#define TARQUELL_REFERENCE_READING_H

// The plain reading the parsers must agree with: a std::istream read line by
// line into a 4096-byte buffer, exactly as a scratch file would be read.

#include <cstring>
#include <sstream>
#include <string>

inline std::string reference_cpu_id(const std::string& bytes, const char* match_words) {
    std::istringstream in(bytes, std::ios::binary);
    std::string cpu_id;
    char line[4096] = {};
    while (!in.eof()) {
        in.getline(line, sizeof line, '\n');
        if (!in.good()) {
            break;
        }
        const char* found = std::strstr(line, match_words);
        if (found == nullptr) {
            continue;
        }
        for (const char* p = found + std::strlen(match_words); *p != '\0'; ++p) {
            if (*p != ' ') {
                cpu_id += *p;
            }
        }
        if (!cpu_id.empty()) {
            break;
        }
    }
    return cpu_id;
}

// What "grep ID" prints of bytes: every line that contains "ID", each ended
// by a line end, the last one too.
inline std::string reference_grep_id(const std::string& bytes) {
    std::string out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        const std::string line = bytes.substr(pos, end - pos);
        if (line.find("ID") != std::string::npos) {
            out += line + "\n";
        }
        pos = end + 1;
    }
    return out;
}

inline std::string reference_board_serial(const std::string& bytes) {
    std::istringstream in(bytes, std::ios::binary);
    char line[4096] = {};
    if (!in.eof()) {
        in.getline(line, sizeof line, '\n');
    }
    return std::string(line);
}

#endif
