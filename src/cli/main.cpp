#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"

int main(int argc, char** argv) {
    // Line by line also into a pipe or a file: what was printed before an
    // interruption is there to read.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> args(argv + 1, argv + argc);
    const int rc = zr80::cli::runCli(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "zr80ctl: cannot write the output\n";
        return zr80::cli::kExitFailure;
    }
    return rc;
}
