#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/console_output.h"

namespace {

bool standardErrorIsTerminal() {
#ifdef _WIN32
    return ::_isatty(::_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The program's strings are UTF-8 (its manifest makes the command line
    // so): to a console they go as UTF-16, and the console gets its code
    // pages back at the end.
    const zr80::cli::ConsoleStreams console;
#endif
    // Line by line also into a pipe or a file: what was printed before an
    // interruption is there to read. (The C library of Windows takes line
    // buffering for full buffering, so there the output is not buffered.)
#ifdef _WIN32
    std::setvbuf(stdout, nullptr, _IONBF, 0);
#else
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    const int rc = zr80::cli::runCli(args, std::cout, std::cerr, standardErrorIsTerminal());
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "zr80ctl: cannot write the output\n";
        return zr80::cli::kExitFailure;
    }
    return rc;
}
