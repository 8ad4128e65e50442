// Folders others may write to (/tmp): what another user left there is
// neither followed nor replaced by a save, whatever the kernel would allow;
// and the tool's own folders, which are this user's alone.

#include "base/shared_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "atomic_file_support.h"
#include "base/atomic_file.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

namespace zr80 {
namespace {
namespace fs = std::filesystem;
using namespace atomic_file_support;
using testing_support::OtherUser;

// Uses lstat, so a symbolic link is measured itself and not what it leads to. The mask keeps the
// sticky, setuid and setgid bits beside the permissions and drops the file type, so results
// compare directly with values such as 0700. A failed lstat fails the test but does not stop it;
// the zeroed struct then gives mode 0.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Like modeOf, this asks about the entry itself and not a link's target. After a failed lstat it
// returns 0, which is also root's id, so rely on the recorded failure and not on the value.
uid_t ownerOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_uid;
}

TEST(SharedFolder, IsStickyAndWritableByOthersThanItsOwner) {
    struct Case {
        mode_t mode;
        bool shared;
    };
    // Both conditions are needed: the sticky bit, and write permission for the group or for
    // others. 01730 and 01703 grant it to one of the two, 01755 and 01555 are sticky without it,
    // and 00777 is writable but not sticky.
    for (const Case c : {Case{01777, true}, Case{01770, true}, Case{01730, true}, Case{01703, true},
                         Case{01755, false}, Case{01700, false}, Case{00777, false},
                         Case{00770, false}, Case{01555, false}}) {
        // Filled by hand with nothing but a mode, so the cases need no real folders and no rights
        // to create them.
        struct stat st {};
        st.st_mode = S_IFDIR | c.mode;
        EXPECT_EQ(isSharedFolder(st), c.shared) << std::oct << c.mode;
        // The same bits on a regular file: the file type decides before the permissions do.
        st.st_mode = S_IFREG | c.mode;
        EXPECT_FALSE(isSharedFolder(st)) << "a file is no folder: " << std::oct << c.mode;
    }
}

// One case's folders: `shared` others may write to (1777 unless the case
// says otherwise), `keep` of the runner's own with a file worth keeping.
struct Scene {
    // The modes are set with chmod after creation because the umask would otherwise narrow them.
    // Members are initialised in declaration order before this body runs, so the paths are ready
    // here.
    explicit Scene(const fs::path& folder) : root(folder) {
        fs::create_directories(shared);
        fs::create_directories(keep);
        EXPECT_EQ(::chmod(shared.c_str(), 01777), 0);
        EXPECT_EQ(::chmod(keep.c_str(), 0755), 0);
        writeRaw(victim, "precious");
    }
    // Must stay the first member: the paths below are derived from it, directly or through one
    // another, as they are initialised.
    fs::path root;
    fs::path shared = root / "shared";
    fs::path keep = root / "keep";
    fs::path victim = keep / "victim.txt";
    // Not created by the scene. It is the target for links that lead to nothing, and finding it
    // afterwards would show that a save went through such a link.
    fs::path missing = keep / "new.txt";
    // A path alone; the case's plant step decides whether a link, a second name of the victim or a
    // plain file stands there.
    fs::path entry = shared / "report.html";
};

// A save through a shared folder: what the case plants, which name is
// saved, and either the refusal that follows "cannot save PATH: " or the
// file that then holds the new content.
struct SaveCase {
    // Shown by SCOPED_TRACE with a failure, which is how the failing case is told from the others
    // in the same loop.
    const char* what;
    // Arranges the scene; runs as the runner.
    std::function<void(Scene&)> arrange;
    // Plants the entries; as the other user in the cases of another user.
    std::function<bool(const Scene&)> plant;
    // The path handed to the save. It need not be the planted entry: it may pass through a planted
    // folder link or start at a link outside the shared folder.
    std::function<fs::path(const Scene&)> saved;
    // Left empty when the save must succeed; runSaveCases picks its branch by whether this is set.
    std::function<std::string(const Scene&)> refusal;
    // Must be set whenever refusal is empty, since calling an empty std::function throws. For
    // followed links it names the target and not the link.
    std::function<fs::path(const Scene&)> written;
    // Whose the written file is then: the runner's unless said.
    std::function<uid_t()> writtenOwner = [] { return ::geteuid(); };
};

// The target need not exist, which the cases of links to nothing depend on. Failure comes back as
// a bool, the result a plant step has to give.
bool symlinkTo(const fs::path& target, const fs::path& link) {
    return ::symlink(target.c_str(), link.c_str()) == 0;
}

// O_EXCL makes this fail when the name exists already, even as a link, so success means that the
// planting user created the file and owns it. A short write counts as failure, and the descriptor
// is closed either way because close stands left of the &&.
bool fileWith(const fs::path& p, const std::string& text) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}

// What a directory holds: names and, for links, where they lead.
std::set<std::string> entriesIn(const fs::path& dir) {
    // A link appears as "report.html -> /path/victim.txt", with its stored target and no further
    // hop. So the set changes when a link is replaced by a file of the same name or made to lead
    // elsewhere. Changed file contents do not show here.
    std::set<std::string> entries;
    for (const auto& e : fs::directory_iterator(dir))
        entries.insert(e.path().filename().string() +
                       (e.is_symlink() ? " -> " + fs::read_symlink(e.path()).string() : ""));
    return entries;
}

// Runs each case in the order arrange, plant, save, check. asPlanter decides under which user the
// plant step runs, while arranging and saving stay with the runner. A failed planting returns from
// this function, so the cases after it do not run.
void runSaveCases(const fs::path& dir, const std::vector<SaveCase>& cases,
                  const std::function<bool(const std::function<bool()>&)>& asPlanter) {
    int n = 0;
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Numbered folders "1", "2" and so on keep what one case leaves behind out of the next
        // one's scene.
        Scene scene(dir / std::to_string(++n));
        // Has to come before planting, since it sets the owner and mode under which the other user
        // then plants. An ASSERT inside an arrange step leaves just that lambda; the failure is
        // recorded and the case goes on.
        if (c.arrange) c.arrange(scene);
        ASSERT_TRUE(asPlanter([&] { return c.plant(scene); })) << "planting failed";
        // Taken after planting and before the save, so the later comparison shows removed or
        // replaced entries as well as temporary files left in the shared folder.
        const std::set<std::string> sharedBefore = entriesIn(scene.shared);
        const std::string saved = c.saved(scene).string();

        const FileWriteResult r = writeFileSafely(saved, "new");
        if (c.refusal) {
            // The message begins with the path as the caller gave it, even when the obstacle is a
            // link further along; the refusal text then names that link.
            EXPECT_EQ(r.error, "cannot save " + saved + ": " + c.refusal(scene));
            EXPECT_EQ(readRaw(scene.victim), "precious");
            // Catches two things at once: a target created through a link to nothing, and a
            // temporary file left beside the victim.
            EXPECT_EQ(namesIn(scene.keep), (std::set<std::string>{"victim.txt"}));
            EXPECT_EQ(entriesIn(scene.shared), sharedBefore) << "the planted entries stay";
        } else {
            EXPECT_TRUE(r.ok()) << r.error;
            EXPECT_EQ(readRaw(c.written(scene)), "new");
            // Content alone would not show whether a replaced file changed hands. Cases that leave
            // writtenOwner out expect the runner's effective user id.
            EXPECT_EQ(ownerOf(c.written(scene)), c.writtenOwner());
        }
    }
}

// Adds nothing to the fixture; it gives these tests a suite name of their own on the same
// temporary folder.
class SharedFolderSave : public AtomicFile {};

TEST_F(SharedFolderSave, ThisUsersOwnEntriesThere) {
    // The expected texts use the same helper for the user's description, so these cases check
    // where the owner is named and not how ownerText words it.
    const std::string me = ownerText(::geteuid());
    const auto entry = [](const Scene& s) { return s.entry; };
    const auto victim = [](const Scene& s) { return s.victim; };
    const std::vector<SaveCase> cases = {
        {"an own link to a file is followed",
         {},
         [](const Scene& s) { return symlinkTo(s.victim, s.entry); },
         entry,
         {},
         victim},
        {"an own link to nothing creates nothing",
         {},
         [](const Scene& s) { return symlinkTo(s.missing, s.entry); },
         entry,
         [&](const Scene& s) {
             // Ownership is not the obstacle here: the link is the runner's own, yet a missing
             // target is not created through it. The refusal names the link, its owner and the
             // shared folder.
             return "the link " + s.entry.string() + " (of " + me + ") in the shared folder " +
                    s.shared.string() + " leads to no file; none is created through it";
         },
         {}},
        {"nor does a chain from there that ends in nothing",
         {},
         [](const Scene& s) {
             // The entry in the shared folder leads to "hop" outside it, and "hop" leads to
             // nothing. The check therefore has to follow the chain to its end and not judge the
             // first link alone.
             return symlinkTo(s.root / "hop", s.entry) && symlinkTo(s.missing, s.root / "hop");
         },
         entry,
         [&](const Scene& s) {
             // Names the entry in the shared folder although the link with the missing target is
             // "hop": the shared folder is where the chain begins.
             return "the link " + s.entry.string() + " (of " + me + ") in the shared folder " +
                    s.shared.string() + " leads to no file; none is created through it";
         },
         {}},
        {"a link to a folder leads to a new file in it",
         {},
         [](const Scene& s) { return symlinkTo(s.keep, s.shared / "out"); },
         [](const Scene& s) { return s.shared / "out" / "report.html"; },
         {},
         [](const Scene& s) { return s.keep / "report.html"; }},
        {"a file of several names is not written through them",
         {},
         [](const Scene& s) { return ::link(s.victim.c_str(), s.entry.c_str()) == 0; },
         entry,
         [&](const Scene& s) {
             // The hard link gives the victim's inode a second name, hence the count of 2. There
             // is no link to follow, so the number of names is what reveals that the file is also
             // reachable elsewhere.
             return s.entry.string() + " (of " + me + ") has 2 names (hard links) in the shared " +
                    "folder " + s.shared.string() + "; it is not written through them";
         },
         {}},
        {"an own file is replaced",
         {},
         [](const Scene& s) { return fileWith(s.entry, "old"); },
         entry,
         {},
         entry},
    };
    // Planting directly makes the runner the owner of the entries, which is the difference from
    // the test with another user.
    runSaveCases(dir, cases, [](const std::function<bool()>& plant) { return plant(); });
    // Nothing of it where no one else may write: a link to nothing makes
    // its target, as ever.
    Scene plain(dir / "plain");
    // Mode 0755 takes away both the sticky bit and the write permission of others, so the
    // shared-folder rules no longer apply to this scene.
    ASSERT_EQ(::chmod(plain.shared.c_str(), 0755), 0);
    ASSERT_TRUE(symlinkTo(plain.missing, plain.entry));
    // An empty string means success here. The link to nothing is followed and its target is
    // created, the opposite of the refusal in the shared folder.
    EXPECT_EQ(writeFileAtomically(plain.entry.string(), "new"), "");
    EXPECT_EQ(readRaw(plain.missing), "new");
}

TEST_F(SharedFolderSave, EntriesOfAnotherUserThere) {
    const std::optional<OtherUser> other = testing_support::otherUser();
    // Planting as somebody else needs a second user to act as; without one the test is skipped
    // with the reason and not passed silently.
    if (!other) GTEST_SKIP() << testing_support::whyNoOtherUser();
    const std::string them = ownerText(other->uid);
    const auto entry = [](const Scene& s) { return s.entry; };
    const auto victim = [](const Scene& s) { return s.victim; };
    // Takes the link as a parameter because the offending one is not always the saved path: it can
    // be a folder link in the middle, or be reached through the runner's own link.
    const auto theirLink = [&](const Scene& s, const fs::path& link) {
        return link.string() + " is a link of " + them + " in the shared folder " +
               s.shared.string() +
               "; a link there is followed only when it is yours or the folder owner's";
    };
    const auto linkToVictim = [](const Scene& s) { return symlinkTo(s.victim, s.entry); };
    // Hands the shared folder to the other user, so that what they plant next counts as the folder
    // owner's and is accepted. Without this step the same entries are refused.
    const auto folderTheirs = [&](Scene& s) {
        ASSERT_EQ(::chown(s.shared.c_str(), other->uid, other->gid), 0);
    };
    // Refused cases come first, then those accepted because the entry is the folder owner's or the
    // folder is not sticky. Where the owner's file is replaced, the new content must still belong
    // to the other user, so that case overrides writtenOwner.
    const std::vector<SaveCase> cases = {
        {"their link to a file",
         {},
         linkToVictim,
         entry,
         [&](const Scene& s) { return theirLink(s, s.entry); },
         {}},
        {"their link to nothing",
         {},
         [](const Scene& s) { return symlinkTo(s.missing, s.entry); },
         entry,
         [&](const Scene& s) { return theirLink(s, s.entry); },
         {}},
        {"their link to a folder, on the way to a file",
         {},
         [](const Scene& s) { return symlinkTo(s.keep, s.shared / "out"); },
         [](const Scene& s) { return s.shared / "out" / "victim.txt"; },
         [&](const Scene& s) { return theirLink(s, s.shared / "out"); },
         {}},
        {"an own link elsewhere that leads to their link",
         [](Scene& s) { ASSERT_TRUE(symlinkTo(s.entry, s.root / "mine.html")); },
         linkToVictim,
         [](const Scene& s) { return s.root / "mine.html"; },
         [&](const Scene& s) { return theirLink(s, s.entry); },
         {}},
        {"their file",
         {},
         [](const Scene& s) { return fileWith(s.entry, "theirs"); },
         entry,
         [&](const Scene& s) {
             // A plain file redirects nothing, but replacing it would take the other user's entry
             // away, so ownership is checked for files as well as links.
             return s.entry.string() + " belongs to " + them + " in the shared folder " +
                    s.shared.string() +
                    "; a file there is replaced only when it is yours or the folder owner's";
         },
         {}},
        {"their link in a folder only its group may write to besides its owner",
         [&](Scene& s) {
             // The runner stays the folder's owner, so the planted link is not the folder owner's;
             // the other user gets in through the group alone.
             ASSERT_EQ(::chown(s.shared.c_str(), ::geteuid(), other->gid), 0);
             // 01770 shuts others out completely. It shows that write permission for the group is
             // enough to make a sticky folder count as shared.
             ASSERT_EQ(::chmod(s.shared.c_str(), 01770), 0);
         },
         linkToVictim,
         entry,
         [&](const Scene& s) { return theirLink(s, s.entry); },
         {}},
        {"the folder owner's link is followed", folderTheirs, linkToVictim, entry, {}, victim},
        {"the folder owner's file is replaced, and stays theirs",
         folderTheirs,
         [](const Scene& s) { return fileWith(s.entry, "theirs"); },
         entry,
         {},
         entry,
         [&] { return other->uid; }},
        {"a folder anyone may write to but not sticky is none of this",
         [](Scene& s) { ASSERT_EQ(::chmod(s.shared.c_str(), 0777), 0); },
         linkToVictim,
         entry,
         {},
         victim},
    };
    // Runs the plant step as the other user, so the links and files it creates belong to them; the
    // save itself still runs as the runner.
    runSaveCases(dir, cases, [&](const std::function<bool()>& plant) {
        return testing_support::runAs(*other, plant);
    });
}

// --- The tool's own folders ---------------------------------------------

TEST_F(AtomicFile, OwnFoldersAreMadeAndTightenedForThisUserAlone) {
    // Missing, several deep: each one made is for this user only; the
    // folder they are made in keeps its mode.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    // Three levels are missing below dir, and the loop below checks them one by one: a parent left
    // open would expose what lies under it.
    const fs::path deep = dir / "state" / "zr80-config" / "traces";
    EXPECT_EQ(makePrivateFolder(deep.string()), "");
    for (const fs::path& p : {dir / "state", dir / "state" / "zr80-config", deep})
        EXPECT_EQ(modeOf(p), 0700u) << p;
    EXPECT_EQ(modeOf(dir), 0755u);

    // There already, of this user: tightened, what is in it kept.
    const fs::path open = dir / "open";
    fs::create_directory(open);
    // chmod makes the folder open to everyone whatever the umask did to it, so that there is
    // something to tighten.
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    writeRaw(open / "zr80-config.log", "line\n");
    EXPECT_EQ(makePrivateFolder(open.string()), "");
    EXPECT_EQ(modeOf(open), 0700u);
    EXPECT_EQ(readRaw(open / "zr80-config.log"), "line\n");

    // An own link to an own folder: the folder is tightened, the link kept.
    fs::create_directory(dir / "elsewhere");
    // Group access this time, to show that 0750 is narrowed to 0700 just as 0777 was.
    ASSERT_EQ(::chmod((dir / "elsewhere").c_str(), 0750), 0);
    fs::create_directory_symlink(dir / "elsewhere", dir / "moved");
    EXPECT_EQ(makePrivateFolder((dir / "moved").string()), "");
    // Asks for the target by its own path: modeOf does not follow links, so asking for "moved"
    // would give the link's mode.
    EXPECT_EQ(modeOf(dir / "elsewhere"), 0700u);
    EXPECT_TRUE(fs::is_symlink(dir / "moved"));

    // A file is no folder.
    writeRaw(dir / "file", "x");
    EXPECT_EQ(makePrivateFolder((dir / "file").string()),
              "\"" + (dir / "file").string() + "\" ist kein Ordner");

    // An own link to nothing in a shared folder makes nothing.
    fs::create_directory(dir / "tmp");
    ASSERT_EQ(::chmod((dir / "tmp").c_str(), 01777), 0);
    fs::create_directory_symlink(dir / "nowhere", dir / "tmp" / "zr80-config");
    // The folder asked for lies below the link, so the link is met on the way to it. The message
    // names the requested folder first, then the link, then the shared folder.
    EXPECT_EQ(makePrivateFolder((dir / "tmp" / "zr80-config" / "backups").string()),
              "Ordner \"" + (dir / "tmp" / "zr80-config" / "backups").string() +
                  "\" wird nicht benutzt: die Verknüpfung \"" +
                  (dir / "tmp" / "zr80-config").string() + "\" im gemeinsamen Ordner \"" +
                  (dir / "tmp").string() + "\" führt ins Leere, durch sie wird nichts angelegt");
    // Creating "backups" would have needed "nowhere" first; its absence shows that no parent was
    // made through the link.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(AtomicFile, AnotherUsersFolderOrLinkIsNotTakenAsOwn) {
    const std::optional<OtherUser> other = testing_support::otherUser();
    if (!other) GTEST_SKIP() << testing_support::whyNoOtherUser();
    const std::string them = ownerText(other->uid, "Benutzer");
    const fs::path tmp = dir / "tmp";
    fs::create_directory(tmp);
    ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
    const fs::path theirs = tmp / "zr80-config";
    const fs::path hidden = tmp / "their-folder";
    // Both folders and the link are made as the other user. The chmod calls fix the modes whatever
    // the umask, because the end of the test compares them exactly.
    ASSERT_TRUE(testing_support::runAs(*other, [&] {
        return ::mkdir(theirs.c_str(), 0755) == 0 && ::chmod(theirs.c_str(), 0755) == 0 &&
               ::mkdir(hidden.c_str(), 0777) == 0 && ::chmod(hidden.c_str(), 0777) == 0 &&
               ::symlink(hidden.c_str(), (tmp / "link").c_str()) == 0;
    }));
    // A link of theirs outside a shared folder, too (root gives it away).
    fs::create_directory_symlink(hidden, dir / "given");
    // lchown changes the link's owner and leaves the folder behind it alone; chown would follow
    // the link.
    ASSERT_EQ(::lchown((dir / "given").c_str(), other->uid, other->gid), 0);

    struct Case {
        fs::path folder;
        std::string refusal;
    };
    // Three ways to meet the other user: their folder itself, their link on the way in a shared
    // folder, and their link as the final name in an ordinary folder. The last refusal mentions no
    // shared folder, since none is involved.
    for (const Case& c : {
             Case{theirs, "Ordner \"" + theirs.string() + "\" gehört " + them +
                              ", nicht diesem Benutzer; er wird nicht benutzt"},
             Case{tmp / "link" / "backups",
                  "Ordner \"" + (tmp / "link" / "backups").string() + "\" wird nicht benutzt: \"" +
                      (tmp / "link").string() + "\" ist eine Verknüpfung von " + them +
                      " im gemeinsamen Ordner \"" + tmp.string() + "\", ihr wird nicht gefolgt"},
             Case{dir / "given", "Ordner \"" + (dir / "given").string() +
                                     "\" wird nicht benutzt: er ist eine Verknüpfung von " + them},
         }) {
        EXPECT_EQ(makePrivateFolder(c.folder.string()), c.refusal);
    }
    // Tightening as for an own folder would have made this 0700, so the ownership check must come
    // before the chmod.
    EXPECT_EQ(modeOf(theirs), 0755u) << "another user's folder keeps its mode";
    EXPECT_EQ(modeOf(hidden), 0777u);
    EXPECT_TRUE(fs::is_empty(theirs));
    // The request for "link/backups" would have left a "backups" folder here had the link been
    // followed.
    EXPECT_TRUE(fs::is_empty(hidden));
}

}  // namespace
}  // namespace zr80
