#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/manual_page.h"

namespace zr80::cli {

// Exit codes of zr80ctl.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Runs zr80ctl with its arguments (without the program name); what the
// tool prints goes to out, messages to err. When err is a terminal, read,
// write and update draw their progress line on it too. Returns the exit code.
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool errIsTerminal = false);

// zr80ctl's manual page, made of the same texts as its --help and the help
// of each command.
ManualPage manualPage();

}  // namespace zr80::cli
