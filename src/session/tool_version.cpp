/*
 * Hands out the version constant kToolVersion as a C string.
 */
#include "session/tool_version.h"

#include "base/version.h"

namespace zr80 {

const char* toolVersion() {
    return kToolVersion;
}

}  // namespace zr80
