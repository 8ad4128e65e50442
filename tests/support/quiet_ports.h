#pragma once

#include <optional>
#include <string>

#include "base/ports.h"

namespace zr80::testing_support {

// Ports for tests that watch nothing of them: the log is dropped, every
// question is answered yes, no file dialog picks a file, and the clock
// stands at `date` / `time` (today() is `day`).
struct QuietPorts : InfoLog, Dialogs, Clock {
    void info(const std::string&, bool) override {}
    bool confirmYesCancel(const std::string&, const std::string&) override { return true; }
    bool confirmYesNo(const std::string&, const std::string&) override { return true; }
    std::optional<std::string> openConfigFile(const std::string&) override { return {}; }
    std::optional<std::string> saveConfigFile(const std::string&) override { return {}; }
    CivilDate today() override { return day; }
    std::string dateText() override { return date; }
    std::string timeText() override { return time; }

    CivilDate day{5, 3, 2024};
    std::string date = "05.03.2024";
    std::string time = "14:05:09";
};

}  // namespace zr80::testing_support
