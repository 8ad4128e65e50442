/*
 * Gets the window's suspend lock from the set-up code's factory; the caller owns it.
 */
#include "app/window_suspend_inhibitor.h"

#include "setup/power_request_inhibitor.h"

namespace zr80::app {

std::unique_ptr<SuspendInhibitor> windowSuspendInhibitor() {
    return setup::systemSuspendInhibitor("zr80-config");
}

}  // namespace zr80::app
