/*
 * Carries text between the program's UTF-8 strings and the form the system's calls take. Outside
 * Windows the bytes pass through unchanged. On Windows the work rests on wideFromUtf8(), which
 * throws on malformed input, and utf8FromWide(), which does not reject it; the path, environment
 * and error text functions build on these two. They share no state, so they may be called in any
 * order.
 */
#include "base/utf8_path.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <climits>
#include <system_error>
#include <vector>
#endif

namespace zr80 {

#ifndef _WIN32

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    return path.string();
}

std::string displayPath(std::string_view utf8) {
    return std::string(utf8);
}

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

#else

std::wstring wideFromUtf8(std::string_view utf8) {
    // The conversion call fails on a length of 0, so without this an empty text would end in the
    // exception below.
    if (utf8.empty()) return {};
    // Checked before the cast to int: a larger size could turn negative, and -1 tells the call to
    // look for a terminating zero.
    if (utf8.size() > static_cast<std::size_t>(INT_MAX))
        throw std::system_error(ERROR_BUFFER_OVERFLOW, std::system_category(), "text too long");
    const int size = static_cast<int>(utf8.size());
    const int n =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (n <= 0) {
        // Read before anything else runs, since building the exception may change the last error.
        const DWORD error = ::GetLastError();
        throw std::system_error(static_cast<int>(error), std::system_category(), "not UTF-8");
    }
    // With an explicit length, n counts no terminating zero: the 3 bytes of "Mü" give a string of
    // exactly 2.
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), n);
    return wide;
}

std::string utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(std::min<std::size_t>(wide.size(), INT_MAX));
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(wideFromUtf8(utf8));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    return utf8FromWide(path.native());
}

std::string displayPath(std::string_view utf8) {
    try {
        std::filesystem::path path = pathFromUtf8(utf8);
        return utf8FromPath(path.make_preferred());
    } catch (const std::system_error&) {
        // Text that cannot be converted can still be shown, so a message naming it does not fail
        // itself.
        return std::string(utf8);
    }
}

std::optional<std::string> environmentVariable(const char* name) {
    const std::wstring wideName = wideFromUtf8(name);
    std::vector<wchar_t> value(256);
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                                  static_cast<DWORD>(value.size()));
        // 0 stands for an unset variable and for an empty one; the error cleared before the call
        // tells them apart.
        if (n == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // Too small: n is the size needed, the terminating zero included.
        if (n < value.size()) return utf8FromWide(std::wstring_view(value.data(), n));
        // A value of 300 characters gives 301 first, then 300 in the larger buffer. The loop also
        // covers a value that grows between the calls.
        value.resize(n);
    }
}

std::string windowsErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // Copied before LocalFree() releases the buffer the system allocated.
    std::wstring text = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.pop_back();
    if (text.empty()) return "Windows error " + std::to_string(code);
    return utf8FromWide(text);
}

std::wstring windowsSystemPath(const std::filesystem::path& path) {
    const std::wstring& given = path.native();
    // Already in the form for the system: \\?\... or a device (\\.\...).
    if (given.starts_with(L"\\\\?\\") || given.starts_with(L"\\\\.\\")) return given;
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        // Made absolute before any prefix is added, because Windows no longer resolves "." and
        // ".." or forward slashes behind \\?\.
        const DWORD n = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()),
                                           full.data(), nullptr);
        if (n == 0) return given;  // the call that uses it says what is wrong
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    // Folders may be no longer than MAX_PATH less room for an 8.3 name.
    constexpr std::size_t kPlainLimit = MAX_PATH - 12;
    // The limit is 260 - 12 = 248: 247 characters stay plain, 248 get the prefix.
    if (full.size() < kPlainLimit) return full;
    // \\server\share becomes \\?\UNC\server\share, its own two leading backslashes dropped.
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string shownWindowsPath(std::wstring_view systemPath) {
    // Tested before the shorter prefix, which matches too and would leave UNC\server\share.
    if (systemPath.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + utf8FromWide(systemPath.substr(8));
    if (systemPath.starts_with(L"\\\\?\\")) return utf8FromWide(systemPath.substr(4));
    return utf8FromWide(systemPath);
}

#endif

}  // namespace zr80
