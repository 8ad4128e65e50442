#pragma once

#include <optional>
#include <string>

#include "base/civil_date.h"
#include "base/ports.h"

namespace zr80::testing_support {

// Ports for runs that watch nothing of them (benchmarks, fuzzers): the log
// is dropped, every question is answered yes, no file dialog picks a file,
// and the clock stands at 05.03.2024 14:05:09. Unlike the recording ports
// they keep nothing, so that millions of runs cost no memory.
struct QuietPorts : InfoLog, Dialogs, Clock {
    void info(const std::string&, bool) override {}
    bool confirmYesCancel(const std::string&, const std::string&) override { return true; }
    bool confirmYesNo(const std::string&, const std::string&) override { return true; }
    std::optional<std::string> openConfigFile(const std::string&) override { return std::nullopt; }
    std::optional<std::string> saveConfigFile(const std::string&) override { return std::nullopt; }
    CivilDate today() override { return {5, 3, 2024}; }
    std::string dateText() override { return "05.03.2024"; }
    std::string timeText() override { return "14:05:09"; }
    CivilTime timeOfDay() override { return {14, 5, 9}; }
};

}  // namespace zr80::testing_support
