#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "support/temp_dir.h"

namespace zr80::cli::testing {

struct CliRun {
    int rc;
    std::string out;
    std::string err;
};

inline CliRun run(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int rc = runCli(args, out, err);
    return {rc, out.str(), err.str()};
}

// Runs zr80ctl as on a terminal that shows standard output and standard
// error together: `out` and `err` both hold what it received, in order.
inline CliRun runOnTerminal(std::vector<std::string> args) {
    std::ostringstream both;
    const int rc = runCli(args, both, both, true);
    return {rc, both.str(), both.str()};
}

// The lines a terminal shows of `received`: a carriage return goes back to
// the start of the line, and what follows overwrites what stood there; one
// cell per UTF-8 character, blanks at the ends of lines dropped.
inline std::vector<std::string> screenLines(const std::string& received) {
    std::vector<std::vector<std::string>> screen(1);
    std::size_t column = 0;
    for (std::size_t i = 0; i < received.size();) {
        const char c = received[i];
        if (c == '\n' || c == '\r') {
            if (c == '\n') screen.emplace_back();
            column = 0;
            ++i;
            continue;
        }
        std::size_t n = 1;
        while (i + n < received.size() &&
               (static_cast<unsigned char>(received[i + n]) & 0xC0) == 0x80)
            ++n;
        auto& line = screen.back();
        if (line.size() <= column) line.resize(column + 1, " ");
        line[column++] = received.substr(i, n);
        i += n;
    }
    std::vector<std::string> out;
    for (const auto& cells : screen) {
        std::string line;
        for (const std::string& cell : cells)
            line += cell;
        out.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    }
    return out;
}

inline std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}

inline std::string joined(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args)
        s += a + " ";
    return s;
}

// A fresh directory of its own for each test.
class CliFiles : public ::testing::Test {
  protected:
    std::string path(const char* name) const { return temp.file(name); }
    testing_support::TempDir temp;
    const std::filesystem::path& dir = temp.path();
};

}  // namespace zr80::cli::testing
