#include "hid/report_trace.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/shared_folder.h"
#include "base/utf8_path.h"

namespace zr80 {

bool ReportTrace::open(const std::string& fileName, std::string& error) {
    fileName_ = fileName;
    // A file without any write permission bit is kept as it is, also when
    // root could write it.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(pathFromUtf8(fileName), ec);
    constexpr fs::perms kWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if (!ec && fs::exists(st) && (st.permissions() & kWrite) == fs::perms::none) {
        error = "cannot open " + fileName + ": the file is read-only (it has no write permission)";
        return false;
    }
    // Never through a link or into a file another user put in a shared folder.
    std::string target;
    if (error = prepareForAppending(fileName, target); !error.empty()) return false;
    out_.open(target, std::ios::app | std::ios::binary);
    if (!out_) {
        error = "cannot open " + fileName + ": " + std::strerror(errno);
        return false;
    }
    start_ = std::chrono::steady_clock::now();
    return true;
}

std::string ReportTrace::line(long long ms, char direction, const std::uint8_t* report,
                              std::size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s = std::to_string(ms);
    s += direction;
    s += ' ';
    for (std::size_t i = 0; i < size; ++i) {
        s += kHex[report[i] >> 4];
        s += kHex[report[i] & 0x0F];
    }
    return s;
}

void ReportTrace::record(char direction, const std::uint8_t* report, std::size_t size) {
    if (!out_.is_open() || !error_.empty()) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count();
    // Flushed line by line: the trace must survive a crash of the run.
    errno = 0;
    out_ << line(static_cast<long long>(ms), direction, report, size) << '\n' << std::flush;
    // A full disk or a file that takes nothing: said, not left empty.
    if (!out_)
        error_ = "cannot write " + fileName_ + ": " +
                 (errno != 0 ? std::strerror(errno) : "write failed");
}

}  // namespace zr80
