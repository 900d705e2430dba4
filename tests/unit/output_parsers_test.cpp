// SPDX-License-Identifier: BSD-3-Clause
#include "output_parsers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "peak_memory.h"

namespace {

using tarquell::parse_board_serial;
using tarquell::parse_cpu_id;

struct Case {
    const char* name;
    std::string output;
    std::string expected;
};

std::string line_of(std::size_t n, char c = 'a') {
    return std::string(n, c);
}

TEST(ParseCpuId, ScansCompleteLinesForTheFirstNonEmptyId) {
    const Case cases[] = {
        {"first of two records", "\tID: 57 06 05 00 FF FB EB BF\n\tID: 11 22\n", "57060500FFFBEBBF"},
        {"spaces-only id skipped", "\tID:    \n\tID: AB CD\n", "ABCD"},
        {"tabs and carriage return kept", "ID:\t1 2\r\n", "\t12\r"},
        {"last line without line end", "Signature\n\tID: 57 06", ""},
        {"id at the very end of a line", "ID:\nID:", ""},
        {"match words inside a longer word", "UUID: 12 34\n", "1234"},
        {"line text ends at a zero byte", std::string("ID: 12\0 34\nID: 56\n", 19), "12"},
        {"zero byte hides the match", std::string("\0ID: 12\nID: 34\n", 15), "34"},
        {"4095-character line is read", "ID:" + line_of(4092) + "\n", line_of(4092)},
        {"4096-character line stops the scan", line_of(4096) + "\nID: 12\n", ""},
        {"nothing matches", "Version: Intel\n", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        std::string cpu_id;
        parse_cpu_id(c.output, "ID:", cpu_id);
        EXPECT_EQ(cpu_id, c.expected) << c.name;
    }
}

// What the pipeline "dmidecode -t 4 | grep ID" then the scan gave, fed in
// chunks of every size (a line and "ID" itself split anywhere): every line
// that contains "ID", each ended by a line end. GNU grep's binary-file mode
// (output holding a zero byte, which it then suppresses) is not copied: the
// zero byte ends the parser's text, as it does in the scratch file's lines.
std::string scan_in_chunks(const std::string& output, std::size_t chunk) {
    std::string cpu_id;
    tarquell::CpuIdScan scan("ID:", cpu_id);
    bool more = true;
    for (std::size_t pos = 0; more && pos < output.size(); pos += chunk) {
        more = scan.feed(std::string_view(output).substr(pos, chunk));
    }
    if (more) {
        scan.finish();
    }
    return cpu_id;
}

TEST(CpuIdScan, KeepsTheLinesGrepIdPrints) {
    const Case cases[] = {
        {"first of two records", "Handle 0x0004\n\tID: 57 06 05 00\n\tID: 11 22\n", "57060500"},
        {"lines without ID are dropped, even long ones", line_of(9000) + "\n\tID: AB\n", "AB"},
        {"a long line with ID stops the scan, as in the file", "ID" + line_of(5000) + "\nID: 12\n", ""},
        {"last line without line end: grep ends it", "Signature\n\tID: 57 06", "5706"},
        {"ID without the colon matches grep, not the parser", "ID 12\nID: 34\n", "34"},
        {"spaces-only id skipped", "\tID:    \n\tID: AB CD", "ABCD"},
        {"zero byte ends the parser's text", std::string("ID: 12\0 34\n", 12), "12"},
        {"nothing holds ID", "Processor Information\n\tVersion: x\n", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                        std::size_t{4096}, c.output.size() + 1}) {
            EXPECT_EQ(scan_in_chunks(c.output, chunk), c.expected) << c.name << ", chunks of " << chunk;
        }
    }
}

// One line of 64 MB (a tool that never ends its line) is kept only up to
// what a line can hold: the process grows by no more than a few buffers.
void scan_one_endless_line() {
    std::string cpu_id;
    tarquell::CpuIdScan scan("ID:", cpu_id);
    const std::string chunk(8192, 'I');
    const long before = peak_resident_kib();
    for (int i = 0; i < 8192; ++i) {
        scan.feed(chunk);
    }
    scan.finish();
    const long grown = peak_resident_kib() - before;
    std::_Exit(before > 0 && grown < 4096 && cpu_id.empty() ? 0 : 1);
}

TEST(CpuIdScan, KeepsNoMoreOfALineThanALineHolds) {
    EXPECT_EXIT(scan_one_endless_line(), ::testing::ExitedWithCode(0), "");
}

TEST(ParseBoardSerial, TakesTheFirstLineUpTo4095Characters) {
    const Case cases[] = {
        {"first of two lines", "SN-1\nSN-2\n", "SN-1"},
        {"no final line end", "SN-TAIL", "SN-TAIL"},
        {"empty output", "", ""},
        {"empty first line", "\nSN-2\n", ""},
        {"spaces and carriage return kept", "  SN 7 \r\n", "  SN 7 \r"},
        {"exactly 4095 characters", line_of(4095) + "\n", line_of(4095)},
        {"5000 characters", line_of(5000) + "\n", line_of(4095)},
        {"zero byte ends the text", std::string("SN\0X\n", 5), "SN"},
    };
    for (const Case& c : cases) {
        std::string serial = "stale";
        parse_board_serial(c.output, "", serial);
        EXPECT_EQ(serial, c.expected) << c.name;
    }
}

}  // namespace
