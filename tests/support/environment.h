#pragma once

// What the tests ask of the system the same way on Linux and Windows.

#include <string>

#ifdef _WIN32
#include <io.h>
#include <stdlib.h>

#include "base/utf8_path.h"
#else
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace zr80::testing_support {

inline void setEnvironment(const std::string& name, const std::string& value) {
#ifdef _WIN32
    ::_putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unsetEnvironment(const std::string& name) {
#ifdef _WIN32
    ::_putenv_s(name.c_str(), "");  // an empty value removes it
#else
    ::unsetenv(name.c_str());
#endif
}

inline bool standardInputIsTerminal() {
#ifdef _WIN32
    return ::_isatty(0) != 0;
#else
    return ::isatty(STDIN_FILENO) == 1;
#endif
}

// The system's words for a file that is not there, as a failed open gives them.
inline std::string noSuchFileText() {
#ifdef _WIN32
    return windowsErrorText(2);  // ERROR_FILE_NOT_FOUND
#else
    return std::strerror(ENOENT);
#endif
}

}  // namespace zr80::testing_support
