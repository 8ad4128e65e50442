#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/utf8_path.h"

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

// A Windows path that names its drive or server and starts at its root:
// "C:\…", "C:/…" or "\\server\share\…".
inline bool isAbsoluteWindowsPath(std::string_view path) {
    const auto slash = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 3 && path[1] == ':' && slash(path[2]))
        return (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    return path.size() >= 3 && slash(path[0]) && slash(path[1]) && !slash(path[2]);
}

// Windows: the folder of what programs keep for this user on this machine
// (%LOCALAPPDATA%, in UTF-8), when its value is an absolute path with a
// drive or a server ("C:\Users\…\AppData\Local"); empty otherwise.
inline std::filesystem::path localAppDataDirectory(const char* localAppData) {
    if (!localAppData || !isAbsoluteWindowsPath(localAppData)) return {};
    try {
        return pathFromUtf8(localAppData);
    } catch (const std::system_error&) {
        return {};  // not UTF-8: no folder
    }
}

// The environment variable that takes LOCALAPPDATA's place when set: wine
// sets LOCALAPPDATA itself whatever the caller exported, so the tests
// point the program's files into the build folder with this one; a user
// may keep them elsewhere with it, too.
inline constexpr const char* kLocalAppDataOverride = "ZR80_LOCALAPPDATA";

// ZR80_LOCALAPPDATA when set and not empty, else LOCALAPPDATA; nothing when
// neither is.
inline std::optional<std::string> localAppDataFromEnvironment() {
    if (std::optional<std::string> value = environmentVariable(kLocalAppDataOverride);
        value && !value->empty())
        return value;
    return environmentVariable("LOCALAPPDATA");
}

}  // namespace zr80
