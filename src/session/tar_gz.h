#pragma once

// A gzip-compressed tar archive (POSIX ustar) of plain files, made in memory
// (compressed as it is made: only the result is held beside the files): the
// support bundle's format, the same on every system.

#include <ctime>
#include <string>
#include <vector>

namespace zr80 {

struct TarFile {
    std::string name;  // path inside the archive, '/' between folders
    std::string content;
};

// The archive of `files` (each a regular file, mode 0600, modified at
// `mtime`), in their order, each below `folder` when that is not empty.
// Empty, with `error` set, when a name does not fit a tar header (longer than
// 255 bytes, or no cut at a '/' that fits the two parts) or compressing
// fails.
std::string tarGzArchive(const std::vector<TarFile>& files, std::time_t mtime, std::string& error,
                         const std::string& folder = {});

}  // namespace zr80
