/*
 * Converts texts between UTF-8 and UTF-16 and turns Windows error codes into std::system_error.
 * Both converters first ask the system for the length and then fill a buffer of that size.
 * toWide() throws on failure, while toUtf8() returns an empty text, so that message(), which calls
 * it, does not end in a conversion error of its own.
 */
#include "hid/windows/win_text.h"

#include <windows.h>

#include <climits>

namespace zr80::win {

std::wstring toWide(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > INT_MAX) throwWindowsError("Text too long", ERROR_INVALID_PARAMETER);
    const int length = static_cast<int>(text.size());
    // With an output size of 0 the call only measures. The explicit input length keeps embedded
    // zeros and counts no terminator: "Gerät" is 6 bytes and gives 5 units.
    const int wide =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wide <= 0) throwLastError("Text is not UTF-8");
    std::wstring out(static_cast<std::size_t>(wide), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), wide) !=
        wide)
        throwLastError("Text is not UTF-8");
    return out;
}

std::string toUtf8(std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int length = static_cast<int>(text.size());
    // Without WC_ERR_INVALID_CHARS an unpaired surrogate becomes U+FFFD.
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::wstring normalisedPath(std::wstring_view path) {
    std::wstring out(path);
    if (!out.empty() && out.size() <= MAXDWORD)
        CharLowerBuffW(out.data(), static_cast<DWORD>(out.size()));
    return out;
}

namespace {

class WindowsCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "windows"; }

    std::string message(int code) const override {
        // The system allocates the text and stores its address here, hence the cast of &text
        // below; LocalFree must release it. Inserts such as %1 stay as they are, since no
        // arguments are passed for them.
        wchar_t* text = nullptr;
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
            reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::wstring wide;
        if (length > 0 && text != nullptr) wide.assign(text, length);
        if (text != nullptr) LocalFree(text);
        // The system's texts end in a full stop and a line end.
        while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' ||
                                 wide.back() == L' ' || wide.back() == L'.'))
            wide.pop_back();
        // A code without a system text still gets a message; the cast back to DWORD shows a code
        // with its top bit set as a positive number.
        if (wide.empty()) return "Windows error " + std::to_string(static_cast<DWORD>(code));
        return toUtf8(wide);
    }

    std::error_condition default_error_condition(int code) const noexcept override {
        return std::system_category().default_error_condition(code);
    }
};

}  // namespace

const std::error_category& windowsCategory() {
    // Error categories compare by address, so all codes must refer to this one object.
    static const WindowsCategory category;
    return category;
}

std::error_code windowsError(unsigned long code) {
    return {static_cast<int>(code), windowsCategory()};
}

void throwWindowsError(const std::string& what, unsigned long code) {
    throw std::system_error(windowsError(code), what);
}

void throwLastError(const std::string& what) {
    throwWindowsError(what, GetLastError());
}

}  // namespace zr80::win
