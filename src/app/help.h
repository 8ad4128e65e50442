#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/manual_page.h"
#include "setup/device_options.h"

namespace zr80::app {

// What zr80-config answers instead of starting its window: the help, the
// version or a mistake on the command line.
struct CommandLineAnswer {
    std::string text;  // whole lines
    int exitStatus = 0;
    bool error = false;  // a mistake: for stderr, or a message box of an error
};

// Takes --service and the device options out of `args` (the arguments
// without the program's name) into `serviceMode` and `options`, and leaves
// what belongs to Qt. Gives the answer when the window is not to start:
// --help and --version anywhere (status 0), a mistake in the device options
// (status 2); nothing when it is.
std::optional<CommandLineAnswer> answerCommandLine(std::vector<std::string>& args,
                                                   setup::DeviceOptions& options,
                                                   bool& serviceMode);

// What `zr80-config --help` prints.
std::string helpText();

// zr80-config's manual page, made of the same texts as its --help.
ManualPage manualPage();

}  // namespace zr80::app
