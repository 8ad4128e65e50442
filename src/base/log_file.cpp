#include "base/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace zr80 {

RotatingFile::RotatingFile(std::string folder, std::string name, std::uint64_t capBytes,
                           FileFailure failed, const FileOps& ops)
    : folder_(std::move(folder)),
      path_((std::filesystem::path(folder_) / name).string()),
      cap_(capBytes),
      failed_(std::move(failed)),
      ops_(ops) {}

bool RotatingFile::append(const std::string& text) {
    std::string why;
    if (tryAppend(text, why)) return true;
    if (!told_) {
        told_ = true;
        if (failed_) failed_(why);
    }
    return false;
}

bool RotatingFile::tryAppend(const std::string& text, std::string& why) {
    if (folder_.empty()) {
        why = "kein Ordner dafür (HOME ist nicht gesetzt)";
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(folder_, ec)) {
        std::filesystem::create_directories(folder_, ec);
        if (ec) {
            why = "Ordner \"" + folder_ + "\" kann nicht angelegt werden: " + ec.message();
            return false;
        }
        // What is kept here may name customers' files and hold their data.
        ::chmod(folder_.c_str(), 0700);
    }
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
    int fd = ops_.open(path_.c_str(), flags, 0600);
    if (fd < 0) {
        why = "\"" + path_ + "\" kann nicht geöffnet werden: " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (ops_.fstat(fd, &st) == 0 && st.st_size > 0 &&
        static_cast<std::uint64_t>(st.st_size) + text.size() > cap_) {
        // Full: the old part makes room; should the rename fail, the file
        // goes on growing rather than losing what is appended.
        ops_.close(fd);
        ops_.rename(path_.c_str(), rotatedPath().c_str());
        fd = ops_.open(path_.c_str(), flags, 0600);
        if (fd < 0) {
            why = "\"" + path_ + "\" kann nicht geöffnet werden: " + std::strerror(errno);
            return false;
        }
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ops_.write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = "\"" + path_ + "\" kann nicht geschrieben werden: " +
                  (n < 0 ? std::strerror(errno) : "nichts geschrieben");
            ops_.close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (ops_.close(fd) != 0) {
        why = "\"" + path_ + "\" kann nicht geschrieben werden: " + std::strerror(errno);
        return false;
    }
    return true;
}

std::time_t systemWallClock() {
    return std::time(nullptr);
}

std::string stampText(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(buf, n);
}

LogFile::LogFile(const std::string& folder, FileFailure failed, WallClock now,
                 std::uint64_t capBytes, const FileOps& ops)
    : file_(folder, kFileName, capBytes, std::move(failed), ops), now_(std::move(now)) {}

void LogFile::append(const std::string& message) {
    const std::string stamp = stampText(now_()) + ' ';
    std::string text;
    // One write for the whole message, so that lines of two programs do not
    // interleave within it.
    for (std::string_view line : splitLines(message)) {
        text += stamp;
        text += line;
        text += '\n';
    }
    if (text.empty()) text = stamp + '\n';
    file_.append(text);
}

std::string lastLogLines(const std::string& folder, std::size_t maxLines, std::size_t maxBytes) {
    if (folder.empty()) return {};
    const std::filesystem::path current = std::filesystem::path(folder) / LogFile::kFileName;
    std::vector<std::string_view> lines;
    std::string older;
    std::string newer;
    std::string error;
    // Older lines first; a missing file is just no lines.
    if (!readWholeFile(current.string() + ".1", older, error)) older.clear();
    if (!readWholeFile(current.string(), newer, error)) newer.clear();
    for (const std::string* text : {&older, &newer})
        for (std::string_view line : splitLines(*text))
            lines.push_back(line);
    // From the end back, as many whole lines as the limits allow.
    std::size_t first = lines.size();
    std::size_t bytes = 0;
    while (first > 0 && lines.size() - first < maxLines &&
           bytes + lines[first - 1].size() + 1 <= maxBytes) {
        bytes += lines[first - 1].size() + 1;
        --first;
    }
    std::string out;
    out.reserve(bytes);
    for (std::size_t k = first; k < lines.size(); ++k) {
        out += lines[k];
        out += '\n';
    }
    return out;
}

}  // namespace zr80
