// Runs a Windows program under wine and hands its exit status on twice: as
// its own, and written into the file that ZR80_EXIT_STATUS_FILE names.
//
// Why: at the very end of a process, after the Windows program has ended,
// wine's loader on Linux sometimes fails ("Inconsistency detected by ld.so:
// dl-fini.c ... _dl_fini: Assertion ... failed!"), and the process then ends
// with 127 in place of the program's status: a test that passed would count
// as failed. The status written here was taken from Windows before any of
// that, so cmake/wine-run reads the file and trusts it over the exit status
// of the process. The same can happen to this program's own process, which
// is why the file is written.
//
// The program's command line is this one's without the first word, exactly
// as wine made it; the program inherits the standard handles, the folder and
// the environment.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// The command line after this program's own name.
const wchar_t* afterFirstWord(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"')
            ++line;
        if (*line != L'\0') ++line;
    } else {
        while (*line != L'\0' && *line != L' ' && *line != L'\t')
            ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

bool writeStatus(const wchar_t* file, DWORD status) {
    const HANDLE out = ::CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    char text[16];
    const int size = std::snprintf(text, sizeof text, "%lu\n", static_cast<unsigned long>(status));
    DWORD written = 0;
    const bool ok = ::WriteFile(out, text, static_cast<DWORD>(size), &written, nullptr) &&
                    written == static_cast<DWORD>(size);
    return ::CloseHandle(out) && ok;
}

}  // namespace

int wmain() {
    std::wstring command = afterFirstWord(::GetCommandLineW());
    if (command.empty()) {
        std::fputs("wine-exit-relay: no program to run\n", stderr);
        return 127;
    }
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &start, &process)) {
        std::fprintf(stderr, "wine-exit-relay: cannot start %ls (error %lu)\n", command.c_str(),
                     static_cast<unsigned long>(::GetLastError()));
        return 127;
    }
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    if (!::GetExitCodeProcess(process.hProcess, &status)) {
        std::fputs("wine-exit-relay: the program's exit status is unknown\n", stderr);
        return 127;
    }
    ::CloseHandle(process.hProcess);
    const wchar_t* file = _wgetenv(L"ZR80_EXIT_STATUS_FILE");
    if (file != nullptr && *file != L'\0' && !writeStatus(file, status)) {
        std::fprintf(stderr, "wine-exit-relay: cannot write %ls (error %lu)\n", file,
                     static_cast<unsigned long>(::GetLastError()));
        return 127;
    }
    return static_cast<int>(status);
}
