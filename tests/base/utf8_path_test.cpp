/*
 * Checks the border between the program's UTF-8 strings and what the operating system takes and
 * gives: path names, the form in which a path is shown, and environment variables. The tables
 * differ by platform because native paths are UTF-16 on Windows and plain bytes elsewhere, while
 * the loops that run them are shared. Further tests exist on Windows alone, for refused invalid
 * text, long paths and system error messages.
 */
#include "base/utf8_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zr80 {
namespace {

TEST(Utf8Path, NamesGoToTheSystemAndBackUnchanged) {
    struct Case {
        const char* utf8;
        std::filesystem::path::string_type native;
    };
#ifdef _WIN32
    const Case cases[] = {
        {"Müller.hth", L"M\u00fcller.hth"},
        {"C:\\Anlagen\\Straße\\Ölmühle.hth", L"C:\\Anlagen\\Stra\u00dfe\\\u00d6lm\u00fchle.hth"},
        {"\xf0\x9f\x93\xa1", L"\U0001F4E1"},  // a surrogate pair in UTF-16
        {"plain.hth", L"plain.hth"},
        {"", L""},
    };
#else
    // Native names are bytes here, so the conversion must pass them through: the "ü" written out
    // as C3 BC is its UTF-8 form.
    const Case cases[] = {
        {"Müller.hth", "M\xc3\xbcller.hth"},
        {"/anlagen/Straße/Ölmühle.hth", "/anlagen/Straße/Ölmühle.hth"},
        {"plain.hth", "plain.hth"},
        {"", ""},
    };
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        // Compares native() and not string(), which on Windows would convert once more and could
        // hide a wrong wide name.
        EXPECT_EQ(pathFromUtf8(c.utf8).native(), c.native);
        // The way back starts from the expected native form and not from the first result, so two
        // errors that cancel out cannot pass.
        EXPECT_EQ(utf8FromPath(std::filesystem::path(c.native)), c.utf8);
    }
}

TEST(DisplayPath, IsThePathInTheSystemsForm) {
    struct Case {
        const char* in;
        const char* shown;
    };
#ifdef _WIN32
    // Forward slashes become backslashes, including the leading pair of a server path, and mixed
    // input is unified. Relative and empty names gain nothing.
    const Case cases[] = {
        // What a file dialog gives, and what the program joins itself.
        {"C:/Users/Jörg/Anlagen/Ölmühle.hth", "C:\\Users\\Jörg\\Anlagen\\Ölmühle.hth"},
        {"C:\\Users\\anna/backups/2026-12-15_170059_Master.hth",
         "C:\\Users\\anna\\backups\\2026-12-15_170059_Master.hth"},
        {"//server/share/a.hth", "\\\\server\\share\\a.hth"},
        {"Z:\\already\\right.hth", "Z:\\already\\right.hth"},
        {"anlage.hth", "anlage.hth"},
        {"", ""},
        // No valid UTF-8: names no file, shown as it came.
        {"C:/a\xff.hth", "C:/a\xff.hth"},
    };
#else
    // Nothing may change here: input and expected text are the same in each row.
    const Case cases[] = {
        {"/home/jörg/Anlagen/Ölmühle.hth", "/home/jörg/Anlagen/Ölmühle.hth"},
        // A backslash is a character of a Linux name, not a separator.
        {"/tmp/a\\b.hth", "/tmp/a\\b.hth"},
        {"relativ/a.hth", "relativ/a.hth"},
        {"", ""},
    };
#endif
    for (const Case& c : cases)
        EXPECT_EQ(displayPath(c.in), c.shown) << c.in;
}

TEST(EnvironmentVariable, GivesTheValueInUtf8OrNothing) {
    const char* name = "ZR80_TEST_ENVIRONMENT_VALUE";
#ifdef _WIN32
    // Set through the wide call, so the value is UTF-16 in the environment and has to be converted
    // on reading. The wide name must match the narrow one above.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"ZR80_TEST_ENVIRONMENT_VALUE",
                                          L"C:\\Users\\M\u00fcller\\AppData\\Local"));
    EXPECT_EQ(environmentVariable(name), "C:\\Users\\Müller\\AppData\\Local");
    // A null value removes the variable, where an empty string would not ask for the same thing.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"ZR80_TEST_ENVIRONMENT_VALUE", nullptr));
#else
    ASSERT_EQ(::setenv(name, "/home/müller", 1), 0);
    EXPECT_EQ(environmentVariable(name), "/home/müller");
    ASSERT_EQ(::unsetenv(name), 0);
#endif
    // A variable that is not set gives nullopt, so callers can tell it from one with a value.
    EXPECT_EQ(environmentVariable(name), std::nullopt);
}

#ifdef _WIN32
TEST(Utf8Path, TextThatIsNotUtf8IsRefused) {
    for (const char* text :
         {"M\xfcller.hth", "\xc3", "\xed\xa0\x80"}) {  // Latin-1, cut, a surrogate
        SCOPED_TRACE(text);
        // Caught by hand because the error code matters and not just the exception type; a call
        // that returns normally is reported as a failure.
        try {
            pathFromUtf8(text);
            ADD_FAILURE() << "taken";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), ERROR_NO_UNICODE_TRANSLATION);
        }
    }
}

TEST(WindowsSystemPath, IsAbsoluteAndPrefixedWhenTooLongForThePlainForm) {
    // 300 characters are more than MAX_PATH (260) by themselves, so any path holding this name
    // needs the prefixed form.
    const std::wstring longName(300, L'n');
    wchar_t current[MAX_PATH];
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, current), 0u);
    std::wstring here = current;
    // In a drive's root the current directory ends in a backslash already, and a second one would
    // spoil the expected path.
    if (!here.ends_with(L'\\')) here += L'\\';
    struct Case {
        std::wstring given;
        std::wstring system;
        std::string shown;
    };
    // Short paths are made absolute, with "." and ".." resolved, and get no prefix. Long ones get
    // it, in the UNC form for a server share; a path that carries the prefix already is left as
    // given.
    const Case cases[] = {
        {L"C:\\Anlagen\\a.hth", L"C:\\Anlagen\\a.hth", "C:\\Anlagen\\a.hth"},
        {L"C:/Anlagen/./alt/../a.hth", L"C:\\Anlagen\\a.hth", "C:\\Anlagen\\a.hth"},
        {L"a.hth", here + L"a.hth", utf8FromWide(here) + "a.hth"},
        {L"C:\\" + longName, L"\\\\?\\C:\\" + longName, "C:\\" + utf8FromWide(longName)},
        {L"\\\\server\\share\\" + longName, L"\\\\?\\UNC\\server\\share\\" + longName,
         "\\\\server\\share\\" + utf8FromWide(longName)},
        {L"\\\\?\\C:\\kept as given", L"\\\\?\\C:\\kept as given", "C:\\kept as given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8FromWide(c.given));
        const std::wstring system = windowsSystemPath(c.given);
        EXPECT_EQ(system, c.system);
        // Works on the result of the first call, so it also shows that the prefix disappears again
        // from what the user sees.
        EXPECT_EQ(shownWindowsPath(system), c.shown);
    }
}

TEST(WindowsErrorText, IsTheSystemsTextWithoutItsFullStop) {
    // The wording depends on the system's language, so just its shape is checked: not empty, and
    // without the full stop, space or line break at its end.
    const std::string text = windowsErrorText(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(text.empty());
    EXPECT_FALSE(text.ends_with(".") || text.ends_with("\n") || text.ends_with(" ")) << text;
    EXPECT_NE(text, windowsErrorText(ERROR_ACCESS_DENIED));
    // The code is printed in decimal: 0x2FFFFFFF is 805306367.
    EXPECT_EQ(windowsErrorText(0x2FFFFFFF), "Windows error 805306367") << "no text for it";
}
#endif

}  // namespace
}  // namespace zr80
