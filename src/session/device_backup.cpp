#include "session/device_backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/atomic_file.h"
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

std::string backupBaseName(const CivilDate& day, const std::string& time,
                           const std::string& device) {
    std::string clock;
    for (char c : time)
        if (c >= '0' && c <= '9') clock += c;
    return isoDateText(day) + "_" + clock + "_" + fileNameWord(device);
}

BackupResult writeBackupFile(const std::string& directory, const std::string& base,
                             const std::string& extension, const std::string& content) {
    if (directory.empty()) return {{}, "kein Ordner für Sicherungen (HOME ist nicht gesetzt)"};
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) return {{}, "Ordner \"" + directory + "\" kann nicht angelegt werden: " + ec.message()};
    ::chmod(directory.c_str(), 0700);  // copies of customer configurations: this user only
    for (int n = 1; n < 1000; ++n) {
        const std::string file = (std::filesystem::path(directory) /
                                  (base + (n == 1 ? "" : "-" + std::to_string(n)) + extension))
                                     .string();
        // Claim the name first, so that two backups of one second never
        // share it; the content then replaces the empty file safely.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {{}, "\"" + file + "\" kann nicht angelegt werden: " + std::strerror(errno)};
        }
        ::close(fd);
        const std::string error = writeFileAtomically(file, content);
        if (!error.empty()) {
            ::unlink(file.c_str());
            return {{}, error};
        }
        return {file, {}};
    }
    return {{}, "zu viele Sicherungen gleichen Namens in \"" + directory + "\""};
}

std::vector<std::int32_t> imageWithDeviceWords(const std::vector<std::int32_t>& image, int device,
                                               const std::vector<std::int32_t>& words) {
    std::vector<std::int32_t> out = image;
    const std::size_t block = static_cast<std::size_t>(deviceBase(device));
    for (std::size_t i = 0; i < words.size() && i < static_cast<std::size_t>(kBlockSize); ++i) {
        if (i < out.size()) out[i] = words[i];
        if (block + i < out.size()) out[block + i] = words[i];
    }
    return out;
}

}  // namespace zr80
