#pragma once

// Paths and other texts of the system are UTF-8 inside the program. The
// system takes them in its own form: Linux the same bytes, Windows UTF-16.
// A std::filesystem::path made from a std::string reads it in the ANSI code
// page on Windows, which garbles every name beyond ASCII ("Müller.hth"), and
// path::string() gives that code page back: go through these instead.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zr80 {

// `utf8` as a path. On Windows, text that is not valid UTF-8 names no file:
// std::system_error (ERROR_NO_UNICODE_TRANSLATION) then.
std::filesystem::path pathFromUtf8(std::string_view utf8);
// `path` as UTF-8. On Windows, a name that is no valid UTF-16 (a lone
// surrogate) shows U+FFFD in its place.
std::string utf8FromPath(const std::filesystem::path& path);

// `utf8` as people read a path on this system: on Windows with backslashes
// ("C:\Users\anna\a.hth", though a file dialog gives "C:/Users/anna/a.hth"),
// elsewhere unchanged. Text that is no valid UTF-8 stays as it is.
std::string displayPath(std::string_view utf8);

// The value of the environment variable `name` in UTF-8; nothing when unset.
std::optional<std::string> environmentVariable(const char* name);

#ifdef _WIN32
std::wstring wideFromUtf8(std::string_view utf8);
std::string utf8FromWide(std::wstring_view wide);

// The system's words for a Windows error code (GetLastError()), in UTF-8 and
// in the language of the user's Windows, without the closing full stop.
std::string windowsErrorText(unsigned long code);

// `path` as the file calls take it: absolute, and with the \\?\ prefix when
// it is too long for the plain form (MAX_PATH).
std::wstring windowsSystemPath(const std::filesystem::path& path);
// A path as the file calls give it back, without that prefix, for people.
std::string shownWindowsPath(std::wstring_view systemPath);
#endif

}  // namespace zr80
