#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zr80 {

// Replaces the file at `path` with `content`: written to a temporary file in
// the same folder, flushed to disk, then renamed over the old file, so that a
// failed or interrupted write leaves the old file as it was. Returns an empty
// string on success, otherwise what went wrong.
std::string writeFileAtomically(const std::string& path, const std::string& content);

// Reads a whole file. Returns false (and what went wrong in `error`) when it
// cannot be read.
bool readWholeFile(const std::string& path, std::string& content, std::string& error);

// Splits text into lines ending in CR LF, LF or CR; the ends are not kept.
// The lines point into `text`.
std::vector<std::string_view> splitLines(std::string_view text);

}  // namespace zr80
