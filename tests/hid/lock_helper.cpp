// Another program for the tests of the device lock on Windows, which has no
// fork(): support/lock_holder.h starts it as
//   zr80_lock_helper probe PATH   asks for the lock and lets it go at once
//   zr80_lock_helper hold PATH    asks for it and holds it until stdin ends
// and reads what it found (a LockProbe) from its stdout.

#include <windows.h>

#include <cwchar>
#include <string>

#include "base/utf8_path.h"
#include "support/lock_holder.h"

int wmain(int argc, wchar_t** argv) {
    using namespace zr80;
    if (argc != 3) return 2;
    const bool hold = std::wcscmp(argv[1], L"hold") == 0;
    DeviceLock lock;
    const testing_support::LockProbe seen =
        testing_support::detail::tryLock(utf8FromWide(argv[2]), lock);
    DWORD written = 0;
    if (!::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), &seen, sizeof seen, &written, nullptr) ||
        written != sizeof seen)
        return 1;
    if (hold) {
        char none = 0;
        DWORD n = 0;
        while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &none, 1, &n, nullptr) && n > 0) {
        }
    }
    return 0;
}
