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
