/*
 * Resolves a path name by name before anything is written to it, and judges the links and files
 * met in sticky folders that group or others may write to. On POSIX, walkForWriting() follows
 * symbolic links itself and hands back the resolved path, what stands there and perhaps a refusal;
 * prepareForAppending() and makePrivateFolder() act on that result. A 0 from the walk does not yet
 * mean consent: the caller also has to look at the refusal and at `exists`. On Windows there is no
 * such walk.
 */
#include "base/shared_folder.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/utf8_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#endif

namespace zr80 {

#ifndef _WIN32
namespace {

// The most links a walk follows (as Linux does).
constexpr int kMaxLinks = 40;

// Both conditions together: 1777 counts, 0777 (not sticky) and 1755 (only the owner writes) do
// not.
bool isSharedFolderMode(mode_t mode) {
    return S_ISDIR(mode) && (mode & S_ISVTX) && (mode & (S_IWGRP | S_IWOTH));
}

// The names of `path` in order, without empty ones and ".".
void appendNames(std::string_view path, std::deque<std::string>& names) {
    // `start` may equal the size, for the empty name after a final '/'; beyond that substr() would
    // throw. "/a//b/." gives a and b, while ".." is kept for the walk to resolve.
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view name = path.substr(start, end - start);
        if (!name.empty() && name != ".") names.emplace_back(name);
        start = end + 1;
    }
}

// The names of `path` before those already in `names`.
void prependNames(std::string_view path, std::deque<std::string>& names) {
    std::deque<std::string> front;
    appendNames(path, front);
    names.insert(names.begin(), front.begin(), front.end());
}

// The folders walked so far, as one path: "/" or "." when there are none.
class WalkedFolders {
  public:
    explicit WalkedFolders(bool absolute) : absolute_(absolute) {}

    std::string path() const {
        if (names_.empty()) return absolute_ ? "/" : ".";
        std::string p = absolute_ ? "/" : "";
        for (std::size_t i = 0; i < names_.size(); ++i)
            p += (i == 0 ? "" : "/") + names_[i];
        return p;
    }
    std::string entry(const std::string& name) const {
        if (names_.empty()) return absolute_ ? "/" + name : name;
        return path() + "/" + name;
    }
    void enter(std::string name) { names_.push_back(std::move(name)); }
    // "..": the folders walked have no links in them, so dropping the last
    // one is where the system goes too.
    void leave() {
        // A relative path with nothing left to drop goes further up, so "../.." keeps both names;
        // an absolute one stays at the root.
        if (!names_.empty() && names_.back() != "..")
            names_.pop_back();
        else if (!absolute_)
            names_.emplace_back("..");
    }
    // An absolute link starts anew at the root.
    void restartAtRoot() {
        names_.clear();
        absolute_ = true;
    }

  private:
    bool absolute_;
    // ".." stands only at the front, and only in a relative path.
    std::vector<std::string> names_;
};

// Reads the text of the symbolic link `link` into `text`; returns 0 or an errno.
int readLink(const FileOps& ops, const std::string& link, std::size_t sizeHint, std::string& text) {
    // readlink() cuts a longer text silently, so only a result shorter than the buffer is known to
    // be whole. The hint can be 0 (links in /proc), hence at least 256 bytes.
    std::size_t size = std::max<std::size_t>(sizeHint, 255) + 1;
    for (;;) {
        text.assign(size, '\0');
        const ssize_t n = ops.readlink(link.c_str(), text.data(), text.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) < size) {
            text.resize(static_cast<std::size_t>(n));
            return 0;
        }
        if (size >= (std::size_t{1} << 20)) return ENAMETOOLONG;
        size *= 2;
    }
}

bool ownedByUserOrFolder(uid_t owner, const struct stat& folder) {
    return owner == ::geteuid() || owner == folder.st_uid;
}

// A link in a shared folder whose own way is not yet walked to its end:
// while it is not, a missing name means that it leads to nothing.
struct PendingLink {
    std::string entry;
    std::string folder;
    uid_t owner;
    std::size_t namesAfter;  // the names of the path after the link
};

SharedFolderRefusal refusal(SharedFolderRefusal::Kind kind, std::string entry, std::string folder,
                            const struct stat& st) {
    return {kind, std::move(entry), std::move(folder), st.st_uid, st.st_nlink};
}

}  // namespace

bool isSharedFolder(const struct stat& folder) {
    return isSharedFolderMode(folder.st_mode);
}

std::string ownerText(uid_t uid, const char* userWord) {
    // The name found lies in `buffer`, which has to live until the text is built. Any failure
    // falls back to the number, such as "uid 1000".
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && found->pw_name[0] != '\0')
        return std::string(userWord) + " " + found->pw_name;
    return "uid " + std::to_string(uid);
}

// Takes one name at a time, looks at it with lstat() and either enters it or puts the names of its
// link text in front of the rest. Returns an errno when the walk fails, else 0 with the findings
// in `out`. While `out.exists` is false, `out.st` may still describe the last folder entered.
int walkForWriting(const FileOps& ops, const std::string& path, WalkedPath& out) {
    out = {};
    if (path.empty()) return ENOENT;
    std::deque<std::string> names;
    appendNames(path, names);
    // A final '/' asks for a folder.
    const bool folderWanted = path.back() == '/';
    WalkedFolders walked(path.front() == '/');
    std::vector<PendingLink> pending;
    int links = 0;
    bool statKnown = false;  // out.st is that of the folders walked

    const auto folderStat = [&](struct stat& st) {
        return ops.lstat(walked.path().c_str(), &st) == 0 ? 0 : errno;
    };
    for (;;) {
        // A link's own way ends when only the names after it are left. For /tmp/l/x with l -> a/b,
        // namesAfter is 1 and the list becomes a, b, x: a missing b counts against l, a missing x
        // is just a file to create. Checked before the next name is taken, or b would already
        // count as past the link.
        while (!pending.empty() && names.size() <= pending.back().namesAfter)
            pending.pop_back();
        if (names.empty()) break;
        std::string name = std::move(names.front());
        names.pop_front();
        if (name == "..") {
            walked.leave();
            statKnown = false;
            continue;
        }
        const std::string entry = walked.entry(name);
        struct stat st {};
        if (ops.lstat(entry.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            out.path = entry;
            for (const std::string& rest : names)
                out.path += "/" + rest;
            if (folderWanted) out.path += "/";
            if (!pending.empty()) {
                // The first pending link is the outermost: with l1 -> l2 -> nothing, all in a
                // shared folder, l1 is named.
                const PendingLink& link = pending.front();
                out.refusal = {SharedFolderRefusal::Kind::danglingLink, link.entry, link.folder,
                               link.owner, 0};
            }
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            walked.enter(std::move(name));
            out.st = st;
            statKnown = true;
            continue;
        }
        // This also ends a circle of links: the 41st gives ELOOP.
        if (++links > kMaxLinks) return ELOOP;
        struct stat folder {};
        if (const int err = folderStat(folder)) return err;
        if (isSharedFolder(folder)) {
            // Judged before the link is read, so that a refused link has no say in where the path
            // leads.
            if (!ownedByUserOrFolder(st.st_uid, folder)) {
                out.path = entry;
                out.refusal =
                    refusal(SharedFolderRefusal::Kind::othersLink, entry, walked.path(), st);
                return 0;
            }
            pending.push_back({entry, walked.path(), st.st_uid, names.size()});
        }
        std::string text;
        if (const int err = readLink(ops, entry, static_cast<std::size_t>(st.st_size), text))
            return err;
        if (!text.empty() && text.front() == '/') {
            walked.restartAtRoot();
            statKnown = false;
        }
        // The link itself was not entered, so a relative text goes on from the folder that holds
        // it.
        prependNames(text, names);
    }

    out.path = walked.path();
    out.exists = true;
    // Ended on a "..", or the path named the start itself ("/", ".").
    if (!statKnown && ops.lstat(out.path.c_str(), &out.st) != 0) return errno;
    if (folderWanted && !S_ISDIR(out.st.st_mode)) return ENOTDIR;
    if (!S_ISREG(out.st.st_mode)) return 0;
    // Drops the file's own name, which leaves the folder that holds it; `out.path` was taken
    // before.
    walked.leave();
    struct stat folder {};
    if (const int err = folderStat(folder)) return err;
    if (!isSharedFolder(folder)) return 0;
    // Ownership goes first, so a stranger's file with several names is reported as othersFile. An
    // accepted owner's file with a second name is refused too, since writing would change it under
    // both.
    if (!ownedByUserOrFolder(out.st.st_uid, folder))
        out.refusal =
            refusal(SharedFolderRefusal::Kind::othersFile, out.path, walked.path(), out.st);
    else if (out.st.st_nlink > 1)
        out.refusal =
            refusal(SharedFolderRefusal::Kind::hardLinked, out.path, walked.path(), out.st);
    return 0;
}

std::string refusalText(const SharedFolderRefusal& r) {
    const std::string where = " in the shared folder " + r.folder;
    switch (r.kind) {
        case SharedFolderRefusal::Kind::othersLink:
            return r.entry + " is a link of " + ownerText(r.owner) + where +
                   "; a link there is followed only when it is yours or the folder owner's";
        case SharedFolderRefusal::Kind::danglingLink:
            return "the link " + r.entry + " (of " + ownerText(r.owner) + ")" + where +
                   " leads to no file; none is created through it";
        case SharedFolderRefusal::Kind::othersFile:
            return r.entry + " belongs to " + ownerText(r.owner) + where +
                   "; a file there is replaced only when it is yours or the folder owner's";
        case SharedFolderRefusal::Kind::hardLinked:
            return r.entry + " (of " + ownerText(r.owner) + ") has " + std::to_string(r.links) +
                   " names (hard links)" + where + "; it is not written through them";
        case SharedFolderRefusal::Kind::none:
            break;
    }
    return {};
}

// Opens and closes the file once after the walk: a missing one is created, existing content stays
// as it is, and a failure shows here. Only on success is the result empty and `target` set, to the
// path with its links resolved.
std::string prepareForAppending(const std::string& path, std::string& target) {
    const std::string cannot = "cannot open " + path + ": ";
    WalkedPath w;
    if (const int err = walkForWriting(systemFileOps(), path, w))
        return cannot + std::strerror(err);
    if (w.refusal) return cannot + refusalText(w.refusal);
    int fd = -1;
    do {
        // The walk has resolved the links, so one found in the last place now was put there since,
        // and O_NOFOLLOW makes open() fail on it.
        fd = ::open(w.path.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return cannot + std::strerror(errno);
    ::close(fd);
    target = std::move(w.path);
    return {};
}

// Empty when the folder exists, belongs to the effective user and has mode 0700; otherwise the
// reason, in German.
std::string makePrivateFolder(const std::string& folder) {
    const auto quoted = [](const std::string& p) { return "\"" + p + "\""; };
    const auto cannotMake = [&](const std::string& p, int err) {
        return "Ordner " + quoted(p) + " kann nicht angelegt werden: " + std::strerror(err);
    };
    const FileOps& ops = systemFileOps();
    // The folder itself a link: only one of this user's own leads to it.
    struct stat own {};
    // The walk judges links only in shared folders; this covers the folder's own link anywhere
    // else. A failing lstat() decides nothing, as the folder may just be missing.
    if (::lstat(folder.c_str(), &own) == 0 && S_ISLNK(own.st_mode) && own.st_uid != ::geteuid())
        return "Ordner " + quoted(folder) + " wird nicht benutzt: er ist eine Verknüpfung von " +
               ownerText(own.st_uid, "Benutzer");
    // Twice at most: once to find what is missing and create it, once to
    // check what is there now (another program may have been quicker).
    for (int pass = 0; pass < 2; ++pass) {
        WalkedPath w;
        if (const int err = walkForWriting(ops, folder, w)) return cannotMake(folder, err);
        const SharedFolderRefusal& r = w.refusal;
        if (r.kind == SharedFolderRefusal::Kind::othersLink)
            return "Ordner " + quoted(folder) + " wird nicht benutzt: " + quoted(r.entry) +
                   " ist eine Verknüpfung von " + ownerText(r.owner, "Benutzer") +
                   " im gemeinsamen Ordner " + quoted(r.folder) + ", ihr wird nicht gefolgt";
        if (r.kind == SharedFolderRefusal::Kind::danglingLink)
            return "Ordner " + quoted(folder) + " wird nicht benutzt: die Verknüpfung " +
                   quoted(r.entry) + " im gemeinsamen Ordner " + quoted(r.folder) +
                   " führt ins Leere, durch sie wird nichts angelegt";
        if (!w.exists) {
            if (pass == 1) return cannotMake(folder, ENOENT);
            // Each missing folder from the first one on, for this user only.
            std::string made;
            std::deque<std::string> names;
            appendNames(w.path, names);
            if (w.path.front() == '/') made = "/";
            // Folders already there answer EEXIST and are passed over: /a/b/c tries /a, /a/b and
            // /a/b/c in turn. EEXIST may also mean a file, which the second pass finds out.
            for (const std::string& name : names) {
                made += (made.empty() || made == "/" ? "" : "/") + name;
                if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
                    return cannotMake(made, errno);
            }
            continue;
        }
        // The walk sets othersFile and hardLinked for regular files only, so those refusals end
        // here.
        if (!S_ISDIR(w.st.st_mode)) return quoted(folder) + " ist kein Ordner";
        // Has to come before the chmod(), which root could also do to another user's folder.
        if (w.st.st_uid != ::geteuid())
            return "Ordner " + quoted(folder) + " gehört " + ownerText(w.st.st_uid, "Benutzer") +
                   ", nicht diesem Benutzer; er wird nicht benutzt";
        // The mask takes in setuid, setgid and sticky, so 2700 is reset too, while a folder at
        // 0700 is left untouched.
        if ((w.st.st_mode & 07777) != 0700 && ::chmod(w.path.c_str(), 0700) != 0)
            return "Ordner " + quoted(folder) +
                   " kann nicht auf 0700 gesetzt werden: " + std::strerror(errno);
        return {};
    }
    return cannotMake(folder, ENOENT);
}

#else

// Nothing is opened or created here, so unlike the POSIX form this reports no failure.
std::string prepareForAppending(const std::string& path, std::string& target) {
    target = path;
    return {};
}

std::string makePrivateFolder(const std::string& folder) {
    std::error_code ec;
    try {
        // A folder that is already there is no error. A text that cannot be converted to a path
        // throws instead of setting `ec`; the catch brings both into one report.
        std::filesystem::create_directories(pathFromUtf8(folder), ec);
    } catch (const std::system_error& e) {
        ec = e.code();
    }
    if (!ec) return {};
    // Only codes of the system category are Windows error numbers; one of another category would
    // be looked up as the wrong error.
    const std::string why = ec.category() == std::system_category()
                                ? windowsErrorText(static_cast<unsigned long>(ec.value()))
                                : ec.message();
    return "Ordner \"" + folder + "\" kann nicht angelegt werden: " + why;
}

#endif

}  // namespace zr80
