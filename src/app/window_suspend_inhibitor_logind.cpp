/*
 * Builds a new D-Bus suspend lock on each call, owned by the caller.
 */
#include "app/window_suspend_inhibitor.h"

#include "ui/dbus_inhibitor.h"

namespace zr80::app {

std::unique_ptr<SuspendInhibitor> windowSuspendInhibitor() {
    return std::make_unique<ui::DBusSuspendInhibitor>(QStringLiteral("zr80-config"));
}

}  // namespace zr80::app
