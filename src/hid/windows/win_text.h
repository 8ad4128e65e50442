#pragma once

// Texts between the program (UTF-8) and Windows (UTF-16), and Windows error
// codes as std::system_error with the system's message in UTF-8.

#include <string>
#include <string_view>
#include <system_error>

namespace zr80::win {

// UTF-8 to UTF-16; std::system_error (ERROR_NO_UNICODE_TRANSLATION) when the
// text is no valid UTF-8.
std::wstring toWide(std::string_view text);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::wstring_view text);

// The one spelling of an interface path: Windows compares these paths
// without regard to case, and enumeration and notifications spell the same
// interface differently (lower and upper case). Lower case throughout.
std::wstring normalisedPath(std::wstring_view path);

// Windows error codes (GetLastError) with the system's message in UTF-8, in
// the user's language (the run time's own category gives it in the ANSI
// code page). Conditions are those of std::system_category(), so that
// ERROR_FILE_NOT_FOUND compares equal to errc::no_such_file_or_directory.
const std::error_category& windowsCategory();

std::error_code windowsError(unsigned long code);

// Throws the error `code` (GetLastError() by default) with `what` in front of
// the system's message.
[[noreturn]] void throwWindowsError(const std::string& what, unsigned long code);
[[noreturn]] void throwLastError(const std::string& what);

}  // namespace zr80::win
