#pragma once

#include <filesystem>
#include <string>

namespace zr80 {

// A base folder as the XDG rules give it: the variable's value when it is an
// absolute path (a relative one is to be ignored), else the default below
// HOME (".local/state", ".local/share"); empty when neither is absolute.
inline std::filesystem::path xdgBaseDirectory(const char* xdgValue, const char* home,
                                              const char* belowHome) {
    if (xdgValue && xdgValue[0] == '/') return xdgValue;
    if (home && home[0] == '/') return std::filesystem::path(home) / belowHome;
    return {};
}

}  // namespace zr80
