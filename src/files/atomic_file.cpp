/*
 * Replaces whole files on disk and reads them back as plain bytes. A write fills a temporary file
 * beside the target and gives it the target's name only in the final rename, so a failed write or
 * rename returns a message instead. The POSIX branch also syncs the data and sets permissions, the
 * other works with streams alone.
 */
#include "files/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zr80 {
namespace fs = std::filesystem;

#ifndef _WIN32
namespace {

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// umask can only be read by setting it; put it straight back.
mode_t currentUmask() {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

bool writeAll(int fd, const std::string& content) {
    const char* p = content.data();
    std::size_t left = content.size();
    // write may take fewer bytes than asked, so p and left advance by what it took; a call
    // interrupted by a signal is repeated.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string writeFileAtomically(const std::string& path, const std::string& content) {
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The same folder means the same file system, which rename needs. For "data/a.hth" the
    // template is "data/.a.hth.XXXXXX"; mkstemp overwrites the X's in place, so tmpl then holds
    // the real name.
    std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return errnoText("cannot create a file in " + dir.string());
    // A replaced file keeps its permissions; a new one gets the usual ones.
    struct stat st {};
    // mkstemp creates the file for its owner only, hence the explicit mode: with umask 022 a new
    // file gets 0644.
    const mode_t mode =
        ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    ::fchmod(fd, mode);
    if (!writeAll(fd, content) || ::fsync(fd) != 0) {
        // The message is built first because close and unlink may change errno.
        const std::string err = errnoText("cannot write " + path);
        ::close(fd);
        ::unlink(tmpl.c_str());
        return err;
    }
    if (::close(fd) != 0) {
        const std::string err = errnoText("cannot write " + path);
        ::unlink(tmpl.c_str());
        return err;
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        const std::string err = errnoText("cannot replace " + path);
        ::unlink(tmpl.c_str());
        return err;
    }
    // Make the rename itself durable.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}
#else
std::string writeFileAtomically(const std::string& path, const std::string& content) {
    const std::string tmp = path + ".tmp";
    {
        // The block ends the stream's life, closing the file before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(tmp, ec);
            return "cannot write " + path;
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return "cannot replace " + path;
    }
    return {};
}
#endif

bool readWholeFile(const std::string& path, std::string& content, std::string& error) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        error = path + " is a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    // An empty file sets the fail state of ss, not of in, and so counts as read, with empty
    // content.
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    content = std::move(ss).str();
    return true;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    // "a\r\n\nb" gives "a", "" and "b"; a line end at the very end of the text adds no empty last
    // line.
    std::vector<std::string_view> lines;
    lines.reserve(text.size() / 10 + 1);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace zr80
