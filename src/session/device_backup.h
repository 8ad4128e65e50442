#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ports.h"

namespace zr80 {

// Where copies of what a device held before it was written are kept:
// $XDG_DATA_HOME/zr80-config/backups, else ~/.local/share/zr80-config/backups.
// Empty when neither variable names a folder.
// Windows: %LOCALAPPDATA%\zr80-config\backups (ZR80_LOCALAPPDATA takes the
// place of LOCALAPPDATA when set, base/xdg_dirs.h); empty when it names no
// folder.
#ifdef _WIN32
std::string backupDirectory(const char* localAppData);
#else
std::string backupDirectory(const char* xdgDataHome, const char* home);
#endif
std::string backupDirectoryFromEnvironment();

// "2026-12-15_165512_Slave_1" for the day, the time (16:55:12) and the
// device's caption; characters a file name should not carry become '_'.
// The time is always six digits of the 24-hour clock, so that the names of
// one day sort as they were made, whatever form the system gives a time.
std::string backupBaseName(const CivilDate& day, const CivilTime& time, const std::string& device);

// What a backup came to: the file written, or why there is none.
struct BackupResult {
    std::string file;
    std::string error;
};

// Writes `content` as a new file `base` + `extension` into `directory`
// (created when missing, for this user only); a name that is taken gets
// "-2", "-3", ... so that no backup ever replaces another.
BackupResult writeBackupFile(const std::string& directory, const std::string& base,
                             const std::string& extension, const std::string& content);

// The configuration image a device held, as a whole system's image: the
// image the tool has, with the transfer block and device d's block replaced
// by the words read, as reading the device would make it. Saved as a .hth
// file it loads back to what the device held.
std::vector<std::int32_t> imageWithDeviceWords(const std::vector<std::int32_t>& image, int device,
                                               const std::vector<std::int32_t>& words);

}  // namespace zr80
