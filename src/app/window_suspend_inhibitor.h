#pragma once

#include <memory>

#include "base/suspend_inhibitor.h"

namespace zr80::app {

// The window's lock against the machine sleeping while a device is written:
// the system's own where it has one (a power request on Windows), logind's
// over Qt D-Bus on Linux. The build picks the one file of the platform.
std::unique_ptr<SuspendInhibitor> windowSuspendInhibitor();

}  // namespace zr80::app
