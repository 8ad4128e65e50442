#include "session/tool_version.h"

#ifndef ZR80_VERSION
#error "ZR80_VERSION comes from the build description"
#endif

namespace zr80 {

const char* toolVersion() {
    return ZR80_VERSION;
}

}  // namespace zr80
