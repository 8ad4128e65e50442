#pragma once

// Folders where other users may make entries (/tmp), and the rule every
// file the tool writes goes by there: a link or a file another user left
// there is never followed or replaced, whatever the kernel would allow.
// And the tool's own folders (backups, state, log, traces): this user's
// alone.

#include <string>

#include "base/atomic_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace zr80 {

#ifndef _WIN32
// A folder where anyone but its owner may make entries, yet only remove
// their own: sticky, and writable by its group or by others (/tmp, 1777).
bool isSharedFolder(const struct stat& folder);

// `userWord` and the user's name ("user nobody"), or "uid N" when the
// system knows no name for it.
std::string ownerText(uid_t uid, const char* userWord = "user");

// What the way to a file passed that must not be trusted.
struct SharedFolderRefusal {
    enum class Kind {
        none,
        // A link of someone who is neither this user nor the folder's owner.
        othersLink,
        // A link that leads to nothing: what it names would be created.
        danglingLink,
        // A regular file of someone who is neither this user nor the
        // folder's owner.
        othersFile,
        // A regular file with several names: another user may have linked
        // any file they can see there.
        hardLinked,
    };
    Kind kind = Kind::none;
    std::string entry;   // the link or the file
    std::string folder;  // the shared folder that holds it
    uid_t owner = 0;
    nlink_t links = 0;
    explicit operator bool() const { return kind != Kind::none; }
};

// Where a path leads.
struct WalkedPath {
    // The file or folder the path ends at, no link in it; the names from
    // the first one missing on are kept as they were given.
    std::string path;
    bool exists = false;
    struct stat st {};  // its lstat, when it exists
    // Set when the way there must not be taken to write.
    SharedFolderRefusal refusal;
};

// Follows `path` one name at a time, as the system would, every link on the
// way too (at most 40; relative ones from the folder that holds them), and
// checks each link and the file it ends at against the folder holding it:
// in a shared folder a link is followed only when it is this user's or the
// folder owner's and does not lead to nothing, and a regular file is only
// written when it is one of theirs and has one name alone. Returns 0, or
// the errno of the call that failed (ELOOP past 40 links); a refusal is no
// failure of the walk: it is in `out.refusal`, and `out.path` names how far
// it came.
int walkForWriting(const FileOps& ops, const std::string& path, WalkedPath& out);

// The refusal in a line, as a save that it stops gives it after "cannot
// save PATH: ".
std::string refusalText(const SharedFolderRefusal& refusal);
#endif

// Makes ready the file at `path` that text is then appended to: where the
// way there passes the rule of walkForWriting(), a missing file is created
// (0666 less the umask) without following a link put there meanwhile.
// `target` gets the file to open, no link in its path. Returns an empty
// string or why it may not be written ("cannot open PATH: …"). On Windows
// `target` is `path` and nothing is checked.
std::string prepareForAppending(const std::string& path, std::string& target);

// Makes `folder` ready as one of the tool's own: missing folders on the way
// to it are created for this user only (0700); an existing one must be a
// folder of this user's own, and is tightened to 0700 when others may use
// it. A folder of someone else, or a way to it through a link that a shared
// folder does not let pass, is refused, and its mode is never changed.
// Returns an empty string, or the reason (German) why nothing may be written
// there. On Windows the folder is created when missing and gets what its
// parent gives.
std::string makePrivateFolder(const std::string& folder);

}  // namespace zr80
