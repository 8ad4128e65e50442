// Where the program keeps its own files on Windows: below LOCALAPPDATA, or
// where ZR80_LOCALAPPDATA says instead.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/utf8_path.h"
#include "base/xdg_dirs.h"

namespace zr80 {
namespace {

// The value comes in as an argument, so the process environment plays no part here. An empty
// folder in the table means the value is refused.
TEST(LocalAppData, IsTheVariablesFolderWhenAbsolute) {
    struct Case {
        const char* value;
        std::string folder;
    };
    const Case cases[] = {
        {"C:\\Users\\tech\\AppData\\Local", "C:\\Users\\tech\\AppData\\Local"},
        {"C:\\Users\\Müller\\AppData\\Local", "C:\\Users\\Müller\\AppData\\Local"},
        {"\\\\server\\profiles\\tech", "\\\\server\\profiles\\tech"},
        {"Z:/work/build/test-local", "Z:/work/build/test-local"},
        {"relative\\Local", ""},
        {"\\Users\\tech", ""},  // no drive: the current one's
        {"C:Users", ""},        // relative to the drive's current folder
        {"", ""},
        {nullptr, ""},
        {"C:\\Users\\M\xfcller", ""},  // not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_EQ(utf8FromPath(localAppDataDirectory(c.value)), c.folder);
    }
}

// Sets an environment variable for the life of the object, then puts the
// one before back.
class ScopedVariable {
  public:
    ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
        wchar_t before[32768];
        // On success the result is the length without the terminator, at most 32767 for this
        // buffer. A larger number is the size needed and the buffer holds no usable text, hence
        // the upper bound before copying.
        const DWORD n = ::GetEnvironmentVariableW(name, before, 32768);
        if (n > 0 && n < 32768) before_ = std::wstring(before, n);
        ::SetEnvironmentVariableW(name, value);
    }
    // A null value deletes the variable, so one that was not there before is gone again
    // afterwards.
    ~ScopedVariable() { ::SetEnvironmentVariableW(name_, before_ ? before_->c_str() : nullptr); }
    // A copy would put the old value back a second time, possibly over a newer one.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    // Only the pointer is kept and the destructor reads it again, so the name must outlive the
    // object, as the literals used here do.
    const wchar_t* name_;
    std::optional<std::wstring> before_;
};

TEST(LocalAppData, TheProgramsOwnVariableTakesThePlaceOfLocalAppData) {
    const ScopedVariable local(L"LOCALAPPDATA", L"C:\\Users\\M\u00fcller\\AppData\\Local");
    {
        const ScopedVariable own(L"ZR80_LOCALAPPDATA", L"D:\\Pr\u00fcfung");
        // The variable is set as UTF-16 but compared with a narrow literal, so this also checks
        // the conversion to UTF-8.
        EXPECT_EQ(localAppDataFromEnvironment(), "D:\\Prüfung");
    }
    {
        const ScopedVariable own(L"ZR80_LOCALAPPDATA", L"");
        EXPECT_EQ(localAppDataFromEnvironment(), "C:\\Users\\Müller\\AppData\\Local")
            << "an empty one counts as none";
    }
    // Removes the variable even if the test run was started with it set.
    const ScopedVariable own(L"ZR80_LOCALAPPDATA", nullptr);
    EXPECT_EQ(localAppDataFromEnvironment(), "C:\\Users\\Müller\\AppData\\Local");
    // Objects end in reverse order: this one first brings back the folder set at the top of the
    // test, then the first object restores what the process had before.
    const ScopedVariable none(L"LOCALAPPDATA", nullptr);
    EXPECT_EQ(localAppDataFromEnvironment(), std::nullopt);
}

}  // namespace
}  // namespace zr80
