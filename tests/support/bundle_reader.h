#pragma once

// Reads a support bundle back with libarchive: its files by their names
// below the bundle's folder.

#include <archive.h>
#include <archive_entry.h>

#include <map>
#include <string>

#include "base/atomic_file.h"

namespace zr80::testing_support {

// name below the top folder -> content; empty when `path` is no readable
// gzip-compressed tar archive, or holds anything outside one top folder.
inline std::map<std::string, std::string> readBundle(const std::string& path) {
    std::string bytes, error;
    if (!readWholeFile(path, bytes, error)) return {};
    std::map<std::string, std::string> files;
    archive* a = archive_read_new();
    archive_read_support_filter_gzip(a);
    archive_read_support_format_tar(a);
    bool sound = archive_read_open_memory(a, bytes.data(), bytes.size()) == ARCHIVE_OK;
    std::string top;
    archive_entry* entry = nullptr;
    while (sound && archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        const std::string name = archive_entry_pathname(entry);
        const std::size_t slash = name.find('/');
        if (slash == std::string::npos || (!top.empty() && name.substr(0, slash) != top)) {
            sound = false;
            break;
        }
        top = name.substr(0, slash);
        std::string content(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
        if (!content.empty() && archive_read_data(a, content.data(), content.size()) !=
                                    static_cast<la_ssize_t>(content.size()))
            sound = false;
        files[name.substr(slash + 1)] = content;
    }
    archive_read_free(a);
    return sound ? files : std::map<std::string, std::string>{};
}

}  // namespace zr80::testing_support
