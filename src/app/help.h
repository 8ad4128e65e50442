#pragma once

#include <string>

#include "base/manual_page.h"

namespace zr80::app {

// What `zr80-config --help` prints.
std::string helpText();

// zr80-config's manual page, made of the same texts as its --help.
ManualPage manualPage();

}  // namespace zr80::app
