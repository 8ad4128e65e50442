#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#else
// Filled by GetFileInformationByHandle; <windows.h> stays out of the header.
struct _BY_HANDLE_FILE_INFORMATION;
#endif

namespace zr80 {

// The operating system calls the file functions below use, so that tests can
// make single calls fail. systemFileOps() holds the real calls; a test copies
// it and replaces the calls it wants to fail.
#ifndef _WIN32
// Each member behaves like the POSIX call of its name (return value and
// errno).
struct FileOps {
    std::function<int(const char* path, int flags, mode_t mode)> open;
    std::function<int(char* pattern)> mkstemp;
    std::function<ssize_t(int fd, void* buffer, std::size_t size)> read;
    std::function<ssize_t(int fd, const void* buffer, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    std::function<int(int fd, struct stat* st)> fstat;
    std::function<int(const char* path, struct stat* st)> lstat;
    std::function<int(int fd, mode_t mode)> fchmod;
    std::function<int(int fd, uid_t owner, gid_t group)> fchown;
    std::function<int(int fd, off_t length)> ftruncate;
    std::function<int(const char* from, const char* to)> rename;
    std::function<int(const char* path)> unlink;
    std::function<ssize_t(const char* path, char* buffer, std::size_t size)> readlink;
};
#else
// Each member behaves like the Windows call of its name (return value and
// GetLastError()); `void*` is a HANDLE, INVALID_HANDLE_VALUE on failure,
// `unsigned long` a DWORD and `int` a BOOL.
struct FileOps {
    // CreateFileW without security attributes and template file.
    std::function<void*(const wchar_t* path, unsigned long access, unsigned long share,
                        unsigned long disposition, unsigned long flagsAndAttributes)>
        createFile;
    std::function<int(void* file, void* buffer, unsigned long size, unsigned long* done)> readFile;
    std::function<int(void* file, const void* buffer, unsigned long size, unsigned long* done)>
        writeFile;
    std::function<int(void* file)> flushFileBuffers;
    std::function<int(void* file)> closeHandle;
    std::function<int(void* file, _BY_HANDLE_FILE_INFORMATION* info)> getFileInformationByHandle;
    std::function<unsigned long(const wchar_t* path)> getFileAttributes;
    std::function<unsigned long(void* file, wchar_t* buffer, unsigned long size,
                                unsigned long flags)>
        getFinalPathNameByHandle;
    // ReplaceFileW without a backup file.
    std::function<int(const wchar_t* replaced, const wchar_t* replacement, unsigned long flags)>
        replaceFile;
    std::function<int(const wchar_t* from, const wchar_t* to, unsigned long flags)> moveFileEx;
    std::function<int(const wchar_t* path)> deleteFile;
};
#endif

// The real operating system calls (a constant).
const FileOps& systemFileOps();

// What a save did: `error` is empty on success; `warning` may be set even
// then, when the file was saved but not everything about it could be kept.
struct FileWriteResult {
    std::string error;
    std::string warning;
    bool ok() const { return error.empty(); }
};

// Saves `content` as the file at `path`.
//
// - A symbolic link is followed (link chains too, at most 40 links, also to a
//   target that does not exist yet; relative targets are relative to the
//   link's folder): the final target is written and the links stay links.
// - In a folder where others may make entries (sticky and writable by
//   others than its owner, as /tmp), a link is followed only when it is
//   this user's or the folder owner's and leads to a file that exists, and
//   a regular file is replaced only when it is one of theirs and has no
//   other name; otherwise `error` names the link or file and its owner
//   and nothing is written (see walkForWriting()).
// - Normally the content is written to a temporary file beside the target,
//   flushed to disk and renamed over the target, so that a failed or
//   interrupted save leaves the old file as it was. The new file keeps the
//   permissions of the old one (a new file gets 0666 less the umask) and its
//   owner and group where the process may set them; where it may not, the
//   file is saved all the same and `warning` says so.
// - A file with several hard links is not split: it is overwritten in place,
//   after its present content was copied to a backup file beside it. The
//   backup is removed on success; when the write fails, the old content is
//   put back from the backup, and if the target may still be damaged, the
//   backup is kept and `error` names it.
// - The temporary file is named `.zr80-HHHHHHHHHHHHHHHH.XXXXXX`, the backup
//   `.zr80-HHHHHHHHHHHHHHHH.bak.XXXXXX`, where H… is the 64-bit FNV-1a hash
//   of the target's file name in 16 lower-case hex digits and XXXXXX six
//   random letters or digits (mkstemp); both fit any valid file name.
// - Temporary files left behind by a save that was killed are removed by the
//   next save of the same target: only files in the target's folder whose name
//   matches the temporary pattern for that target exactly, that are regular
//   files owned by this user and were last modified before this process
//   started and more than a minute ago (more than an hour ago when the start
//   time cannot be known). Backups are never removed that way.
// - A file without any write permission is never replaced.
//
// On Windows, `path` is UTF-8 like every path of the program, and:
// - The temporary file (same names, made with CREATE_NEW, so that it never
//   takes the place of a file that is there) is flushed (FlushFileBuffers)
//   and takes the target's place by ReplaceFileW, which keeps what Windows
//   knows of the old file where it can: its ACL, attributes, creation time
//   and further streams. A new file is moved into place by MoveFileExW
//   (write-through) and gets what its folder gives. Should the old file be
//   gone while the new one could not take its name, the temporary file is
//   kept and `error` names it.
// - A target that another program holds open without sharing its deletion
//   cannot be replaced: `error` says why and the old file stays as it was.
// - A file with the read-only attribute is never replaced.
// - A link (any reparse point) is followed to the file it ends at, as
//   GetFinalPathNameByHandleW names it; a link to nothing is refused.
// - Hard links are kept as above; stale temporary files are found as above,
//   by the process's start from GetProcessTimes, whoever owns them.
FileWriteResult writeFileSafely(const std::string& path, const std::string& content,
                                const FileOps& ops = systemFileOps());

// writeFileSafely() without the warning: an empty string on success,
// otherwise what went wrong.
std::string writeFileAtomically(const std::string& path, const std::string& content);

// The largest file readWholeFile() reads unless told otherwise.
inline constexpr std::uint64_t kMaxReadSize = std::uint64_t{16} * 1024 * 1024;

// Reads a whole file into `content`. Returns false (and what went wrong in
// `error`, leaving `content` as it was) when it cannot be read completely or
// holds more than `maxSize` bytes. A regular file is refused by its size
// before reading; anything else (a device, a pipe) is read up to maxSize + 1
// bytes.
bool readWholeFile(const std::string& path, std::string& content, std::string& error,
                   std::uint64_t maxSize = kMaxReadSize, const FileOps& ops = systemFileOps());

// The 64-bit FNV-1a hash of `text`.
std::uint64_t fnv1a64(std::string_view text);

// The start of the temporary file names for a target file name (without its
// folder): ".zr80-" + 16 hex digits of fnv1a64(fileName) + ".".
std::string temporaryNamePrefix(std::string_view fileName);

// `name` with `suffix` (".hth") added when its file name has none, so that a
// file saved as "anlage" is found again under the load filter's "*.hth". A
// name with any suffix, or a trailing dot, stays as it is.
std::string withDefaultSuffix(const std::string& name, std::string_view suffix);

// `text` as a part of a file name that every file system takes: letters
// (umlauts too), digits and '-' stay, everything else becomes '_'.
std::string fileNameWord(std::string_view text);

// The last part of a path: what follows its last '/' or '\'.
std::string_view baseFileName(std::string_view path);

// Splits text into lines ending in CR LF, LF or CR; the ends are not kept.
// The lines point into `text`.
std::vector<std::string_view> splitLines(std::string_view text);

}  // namespace zr80
