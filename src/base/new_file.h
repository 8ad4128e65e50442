#pragma once

#include <string>

namespace zr80 {

// What makeNewFile() did.
enum class NewFile { made, exists, failed };

// Makes `path` as a new, empty file that only this user may read and write
// (on POSIX; on Windows the folder's rights apply), never opening one that
// exists: claims a name. On failure `error` holds the system's words.
NewFile makeNewFile(const std::string& path, std::string& error);

}  // namespace zr80
