#include "base/log_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/shared_folder.h"
#include "base/utf8_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zr80 {

namespace {

// `name` in `folder`. A text that names no path here (not UTF-8 on Windows)
// is joined as it is: opening it says what is wrong.
std::string fileIn(const std::string& folder, const std::string& name) {
    try {
        return utf8FromPath(pathFromUtf8(folder) / pathFromUtf8(name));
    } catch (const std::system_error&) {
        return folder + '/' + name;
    }
}

#ifdef _WIN32
std::string lastErrorText() {
    return windowsErrorText(::GetLastError());
}
#else
std::string lastErrorText() {
    return std::strerror(errno);
}
#endif

}  // namespace

RotatingFile::RotatingFile(std::string folder, std::string name, std::uint64_t capBytes,
                           FileFailure failed, const FileOps& ops)
    : folder_(std::move(folder)),
      path_(fileIn(folder_, name)),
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
#ifdef _WIN32
        why = "kein Ordner dafür (LOCALAPPDATA ist nicht gesetzt)";
#else
        why = "kein Ordner dafür (HOME ist nicht gesetzt)";
#endif
        return false;
    }
    // What is kept here may name customers' files and hold their data.
    if (std::string refused = makePrivateFolder(folder_); !refused.empty()) {
        why = std::move(refused);
        return false;
    }
    const auto cannotOpen = [&] {
        why = "\"" + path_ + "\" kann nicht geöffnet werden: " + lastErrorText();
        return false;
    };
    const auto cannotWrite = [&](const std::string& reason) {
        why = "\"" + path_ + "\" kann nicht geschrieben werden: " + reason;
        return false;
    };

#ifdef _WIN32
    const std::wstring file = windowsSystemPath(pathFromUtf8(path_));
    // Appending only: each write lands whole at the end, whoever else
    // appends; another program may rename the file meanwhile to rotate it.
    const auto open = [&] {
        return ops_.createFile(file.c_str(), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL);
    };
    void* handle = open();
    if (handle == INVALID_HANDLE_VALUE) return cannotOpen();
    BY_HANDLE_FILE_INFORMATION info{};
    if (ops_.getFileInformationByHandle(handle, &info)) {
        const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
        if (size > 0 && size + text.size() > cap_) {
            // Full: the old part makes room; should the rename fail, the
            // file goes on growing rather than losing what is appended.
            ops_.closeHandle(handle);
            const std::wstring rotated = windowsSystemPath(pathFromUtf8(rotatedPath()));
            ops_.moveFileEx(file.c_str(), rotated.c_str(), MOVEFILE_REPLACE_EXISTING);
            handle = open();
            if (handle == INVALID_HANDLE_VALUE) return cannotOpen();
        }
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const auto chunk =
            static_cast<DWORD>(std::min<std::size_t>(text.size() - done, std::size_t{1} << 30));
        DWORD n = 0;
        const bool wrote = ops_.writeFile(handle, text.data() + done, chunk, &n) != 0;
        if (!wrote || n == 0) {
            const std::string reason = wrote ? "nichts geschrieben" : lastErrorText();
            ops_.closeHandle(handle);
            return cannotWrite(reason);
        }
        done += n;
    }
    if (!ops_.closeHandle(handle)) return cannotWrite(lastErrorText());
    return true;
#else
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
    int fd = ops_.open(path_.c_str(), flags, 0600);
    if (fd < 0) return cannotOpen();
    struct stat st {};
    if (ops_.fstat(fd, &st) == 0 && st.st_size > 0 &&
        static_cast<std::uint64_t>(st.st_size) + text.size() > cap_) {
        // Full: the old part makes room; should the rename fail, the file
        // goes on growing rather than losing what is appended.
        ops_.close(fd);
        ops_.rename(path_.c_str(), rotatedPath().c_str());
        fd = ops_.open(path_.c_str(), flags, 0600);
        if (fd < 0) return cannotOpen();
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ops_.write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string reason = n < 0 ? lastErrorText() : "nichts geschrieben";
            ops_.close(fd);
            return cannotWrite(reason);
        }
        done += static_cast<std::size_t>(n);
    }
    if (ops_.close(fd) != 0) return cannotWrite(lastErrorText());
    return true;
#endif
}

std::time_t systemWallClock() {
    return std::time(nullptr);
}

std::string stampText(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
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
    const std::string current = fileIn(folder, LogFile::kFileName);
    std::vector<std::string_view> lines;
    std::string older;
    std::string newer;
    std::string error;
    // Older lines first; a missing file is just no lines.
    if (!readWholeFile(current + ".1", older, error)) older.clear();
    if (!readWholeFile(current, newer, error)) newer.clear();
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
