/*
 * Stores what a device held before a write as a new file in the user's backup folder. The folder
 * comes from the environment and the name from day, time and device; writeBackupFile then claims a
 * free name and fills it. imageWithDeviceWords turns the words read from a device into a whole
 * system's image. An empty folder name stands for "no folder" and becomes an error text only in
 * writeBackupFile.
 */
#include "session/device_backup.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "base/atomic_file.h"
#include "base/new_file.h"
#include "base/shared_folder.h"
#include "base/utf8_path.h"
#include "base/xdg_dirs.h"
#include "model/constants.h"

namespace zr80 {

#ifdef _WIN32
std::string backupDirectory(const char* localAppData) {
    const std::filesystem::path base = localAppDataDirectory(localAppData);
    return base.empty() ? std::string() : utf8FromPath(base / "zr80-config" / "backups");
}

std::string backupDirectoryFromEnvironment() {
    const std::optional<std::string> base = localAppDataFromEnvironment();
    // A missing value is passed on as a null pointer.
    return backupDirectory(base ? base->c_str() : nullptr);
}
#else
std::string backupDirectory(const char* xdgDataHome, const char* home) {
    const std::filesystem::path base = xdgBaseDirectory(xdgDataHome, home, ".local/share");
    return base.empty() ? std::string() : (base / "zr80-config" / "backups").string();
}

std::string backupDirectoryFromEnvironment() {
    return backupDirectory(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}
#endif

std::string backupBaseName(const CivilDate& day, const CivilTime& time, const std::string& device) {
    return isoDateText(day) + "_" + fileTimeText(time) + "_" + fileNameWord(device);
}

// Exactly one of the result's two fields is filled: `file` on success, `error` otherwise.
BackupResult writeBackupFile(const std::string& directory, const std::string& base,
                             const std::string& extension, const std::string& content) {
#ifdef _WIN32
    if (directory.empty())
        return {{}, "kein Ordner für Sicherungen (LOCALAPPDATA ist nicht gesetzt)"};
#else
    if (directory.empty()) return {{}, "kein Ordner für Sicherungen (HOME ist nicht gesetzt)"};
#endif
    // Copies of customer configurations: this user only.
    if (std::string refused = makePrivateFolder(directory); !refused.empty())
        return {{}, std::move(refused)};
    std::error_code ec;
    // The first try has no number, then "-2" to "-999" follow, which limits one base name to 999
    // files.
    for (int n = 1; n < 1000; ++n) {
        const std::string file =
            utf8FromPath(pathFromUtf8(directory) /
                         pathFromUtf8(base + (n == 1 ? "" : "-" + std::to_string(n)) + extension));
        // Claim the name first, so that two backups of one second never
        // share it; the content then replaces the empty file safely.
        std::string why;
        const NewFile claimed = makeNewFile(file, why);
        if (claimed == NewFile::exists) continue;
        if (claimed == NewFile::failed)
            return {{}, "\"" + file + "\" kann nicht angelegt werden: " + why};
        const std::string error = writeFileAtomically(file, content);
        if (!error.empty()) {
            // Removes the claimed file, which would otherwise remain as an empty backup and occupy
            // the name. With `ec` a failed removal does not throw, and the write error is still
            // the one reported.
            std::filesystem::remove(pathFromUtf8(file), ec);
            return {{}, error};
        }
        return {file, {}};
    }
    return {{}, "zu viele Sicherungen gleichen Namens in \"" + directory + "\""};
}

// `image` itself is unchanged. Words beyond kBlockSize are ignored, and with fewer words the
// remaining cells keep the tool's values.
std::vector<std::int32_t> imageWithDeviceWords(const std::vector<std::int32_t>& image, int device,
                                               const std::vector<std::int32_t>& words) {
    std::vector<std::int32_t> out = image;
    const std::size_t block = static_cast<std::size_t>(deviceBase(device));
    for (std::size_t i = 0; i < words.size() && i < static_cast<std::size_t>(kBlockSize); ++i) {
        // Each word goes to two places: word 5 to cell 5 of the transfer block and to cell
        // deviceBase(device) + 5. Both are checked against the image's size, so a short image is
        // never written past its end.
        if (i < out.size()) out[i] = words[i];
        if (block + i < out.size()) out[block + i] = words[i];
    }
    return out;
}

}  // namespace zr80
