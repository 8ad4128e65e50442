// Texts between UTF-8 and UTF-16, the one spelling of interface paths, and
// Windows errors with the system's text.
#include "hid/windows/win_text.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace zr80::win {
namespace {

TEST(WinText, Utf8AndUtf16RoundTrip) {
    struct Case {
        const char* utf8;
        const wchar_t* utf16;
    };
    const Case cases[] = {
        {"", L""},
        {"hid#vid_04d8", L"hid#vid_04d8"},
        {"Ger\xC3\xA4t", L"Ger\u00E4t"},
        {"\xE2\x82\xAC", L"\u20AC"},
        {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},  // one code point, two UTF-16 units
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(toWide(c.utf8), c.utf16);
        EXPECT_EQ(toUtf8(c.utf16), c.utf8);
    }
}

TEST(WinText, InvalidTextIsRefusedOrReplaced) {
    try {
        toWide("\xC3\x28");
        FAIL() << "invalid UTF-8 was taken";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), windowsError(ERROR_NO_UNICODE_TRANSLATION));
    }
    EXPECT_EQ(toUtf8(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(WinText, PathsOfNotificationsAndEnumerationMeet) {
    // A notification's spelling and the enumeration's of one interface.
    const std::wstring notified =
        L"\\\\?\\HID#VID_04D8&PID_EE85#7&1A2B3C4D&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}";
    const std::wstring listed =
        L"\\\\?\\hid#vid_04d8&pid_ee85#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    EXPECT_EQ(normalisedPath(notified), listed);
    EXPECT_EQ(normalisedPath(listed), listed);
}

TEST(WinText, ErrorsCarryTheSystemsText) {
    const std::error_code notFound = windowsError(ERROR_FILE_NOT_FOUND);
    const std::string text = notFound.message();
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '.');
    // The run time asks the same service; for this text both agree.
    EXPECT_EQ(text, std::system_category().message(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(notFound, std::errc::no_such_file_or_directory);
    EXPECT_EQ(windowsError(ERROR_ACCESS_DENIED), std::errc::permission_denied);

    // A code the system has no text for still says which it is.
    EXPECT_EQ(windowsError(0x2FFFFFFF).message(), "Windows error 805306367");

    SetLastError(ERROR_PATH_NOT_FOUND);
    try {
        throwLastError("Cannot open X");
        FAIL();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), windowsError(ERROR_PATH_NOT_FOUND));
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open X: " + windowsError(ERROR_PATH_NOT_FOUND).message());
    }
}

}  // namespace
}  // namespace zr80::win
