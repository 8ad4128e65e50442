// Runs a Windows program under wine and hands its exit status on twice: as
// its own, and written into the file that ZR80_EXIT_STATUS_FILE names (or
// "not started" there when wine would not start it).
//
// The file says "starting" before the program is started, and so before it
// can have read or written anything: a file that is still empty when wine's
// process has ended means that this relay never got that far, and the
// program never ran (cmake/wine-run then starts it once more). When the file
// cannot be written, the program is not started at all.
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
#include <cstring>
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

bool writeText(const wchar_t* file, const char* text) {
    const HANDLE out = ::CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    const DWORD size = static_cast<DWORD>(std::strlen(text));
    DWORD written = 0;
    const bool ok = ::WriteFile(out, text, size, &written, nullptr) && written == size;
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
    const wchar_t* file = _wgetenv(L"ZR80_EXIT_STATUS_FILE");
    const bool toFile = file != nullptr && *file != L'\0';
    if (toFile && !writeText(file, "starting\n")) {
        std::fprintf(stderr, "wine-exit-relay: cannot write %ls (error %lu), %ls not started\n",
                     file, static_cast<unsigned long>(::GetLastError()), command.c_str());
        return 127;
    }
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &start, &process)) {
        const DWORD error = ::GetLastError();
        // wine at times refuses a start from within a program (error 1359)
        // that it makes from Linux: cmake/wine-run then starts the program
        // itself, told so by the file.
        if (toFile && writeText(file, "not started\n")) return 127;
        std::fprintf(stderr, "wine-exit-relay: cannot start %ls (error %lu)\n", command.c_str(),
                     static_cast<unsigned long>(error));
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
    char text[16];
    std::snprintf(text, sizeof text, "%lu\n", static_cast<unsigned long>(status));
    if (toFile && !writeText(file, text)) {
        std::fprintf(stderr, "wine-exit-relay: cannot write %ls (error %lu)\n", file,
                     static_cast<unsigned long>(::GetLastError()));
        return 127;
    }
    return static_cast<int>(status);
}
