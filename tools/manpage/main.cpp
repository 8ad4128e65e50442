// Writes the manual page of zr80ctl or zr80-config, made of the texts their
// --help prints, so that the two cannot drift apart:
//
//   zr80-manpage zr80ctl|zr80-config OUT.1
#include <iostream>
#include <string>

#include "app/help.h"
#include "base/atomic_file.h"
#include "base/manual_page.h"
#include "base/version.h"
#include "cli/commands.h"

int main(int argc, char** argv) {
    const std::string program = argc == 3 ? argv[1] : "";
    if (program != "zr80ctl" && program != "zr80-config") {
        std::cerr << "usage: zr80-manpage zr80ctl|zr80-config OUT.1\n";
        return 2;
    }
    const zr80::ManualPage page =
        program == "zr80ctl" ? zr80::cli::manualPage() : zr80::app::manualPage();
    if (const std::string error =
            zr80::writeFileAtomically(argv[2], zr80::roffManualPage(page, zr80::toolVersion()));
        !error.empty()) {
        std::cerr << "zr80-manpage: " << error << '\n';
        return 1;
    }
    return 0;
}
