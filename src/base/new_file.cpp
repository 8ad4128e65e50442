/*
 * Claims a file name by having the system check and create in one step, then closes the handle at
 * once, so that the empty file left behind is the claim.
 */
#include "base/new_file.h"

#ifdef _WIN32
#include <windows.h>

#include <system_error>

#include "base/utf8_path.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace zr80 {

#ifdef _WIN32
NewFile makeNewFile(const std::string& path, std::string& error) {
    std::wstring name;
    try {
        name = windowsSystemPath(pathFromUtf8(path));
    } catch (const std::system_error& e) {
        error = e.code().message();
        return NewFile::failed;
    }
    const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // A taken name is an answer, not a failure: `error` stays as the caller passed it.
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return NewFile::exists;
        error = windowsErrorText(code);
        return NewFile::failed;
    }
    ::CloseHandle(h);
    return NewFile::made;
}
#else
NewFile makeNewFile(const std::string& path, std::string& error) {
    int fd = -1;
    do {
        // With O_EXCL a symbolic link at `path` counts as existing too, even a dangling one;
        // without it, open would succeed on a file already there.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == EEXIST) return NewFile::exists;
        error = std::strerror(errno);
        return NewFile::failed;
    }
    ::close(fd);
    return NewFile::made;
}
#endif

}  // namespace zr80
