#pragma once

namespace zr80 {

// The version of this tool ("0.24"), from the project's build description.
const char* toolVersion();

}  // namespace zr80
