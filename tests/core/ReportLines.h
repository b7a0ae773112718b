#pragma once

// Reading back the 8-bit reports (TLM and CSV) in the suites that check them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::testing {

// The lines of a report whose every line ends in CR LF; a rest without one fails the test.
inline std::vector<std::string> crlfLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without CR LF";
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// Field col (from 0) of a CSV line whose fields end in ';'.
inline std::string field(const std::string& line, int col)
{
    std::size_t start = 0;
    for (int i = 0; i < col; ++i) start = line.find(';', start) + 1;
    return line.substr(start, line.find(';', start) - start);
}

}  // namespace corvane::testing
