// The Linux connection check over a machine made of folders: sysfs with a
// USB device and its hidraw node, /dev, the rules folders and logind's
// sessions; and the access rules of mode and ACL on their own.

#include "hid/linux/connection_check_linux.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/shipped_udev_rule.h"
#include "support/temp_dir.h"

namespace zr80 {
namespace {

namespace fs = std::filesystem;
using Status = ConnectionFinding::Status;
using Tag = AclEntry::Tag;

// Parent folders are created first, so a caller can name a deep sysfs path in one go. A second
// write to the same file replaces its text, and the temporary stream closes at the end of the
// statement, so the content is there for whatever reads it next.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A machine with nothing plugged in; plug() adds a ZR80 (or another device).
class FakeMachine {
  public:
    // Every place the check looks at is redirected below the temporary folder, so the result does
    // not depend on the machine running the test. The user judged is 1000 with the single group
    // 1000 unless a test changes `places`.
    FakeMachine() {
        places.sys = (dir.path() / "sys").string();
        places.dev = (dir.path() / "dev").string();
        // etc stands before lib, like /etc before the packaged rules. The case of an edited copy
        // hiding the packaged file needs both folders.
        places.rulesDirs = {(dir.path() / "etc").string(), (dir.path() / "lib").string()};
        places.sessionsDir = (dir.path() / "sessions").string();
        places.uid = 1000;
        places.groups = {1000};
        // The folders exist even with nothing plugged in. plug() puts symlinks into them, and
        // creating a symlink does not create the folder it goes into.
        fs::create_directories(places.sys + "/bus/usb/devices");
        fs::create_directories(places.sys + "/class/hidraw");
        fs::create_directories(places.dev);
    }

    // A USB device at port `port` with a hidraw node `node` (none when
    // empty); the node file gets `mode`.
    void plug(const std::string& port, const std::string& vendor, const std::string& product,
              const std::string& node, mode_t mode = 0600) {
        // As in sysfs, the real folder lies under devices/ and the bus and class folders hold
        // symlinks to it.
        const fs::path usb = fs::path(places.sys) / "devices/pci0000:00/usb1" / port;
        // Attribute files end with a line feed as in sysfs. The reader has to strip it, or the
        // expected text "04d8:ee85" would be broken up.
        write(usb / "idVendor", vendor + "\n");
        write(usb / "idProduct", product + "\n");
        // Bus 1 and device 7 are the same for whatever is plugged in; the tests look for them as
        // "(Bus 1, Gerät 7)".
        write(usb / "busnum", "1\n");
        write(usb / "devnum", "7\n");
        fs::create_directory_symlink(usb, fs::path(places.sys) / "bus/usb/devices" / port);
        if (node.empty()) return;
        // The hidraw folder lies below the USB device's folder, so the way up from the node leads
        // to idVendor and idProduct. The HID folder in between has the same name for the mouse
        // too, so the devices differ by those two files and not by this name.
        const fs::path hidraw = usb / (port + ":1.0") / "0003:04D8:EE85.0001/hidraw" / node;
        fs::create_directories(hidraw);
        fs::create_directory_symlink(hidraw, fs::path(places.sys) / "class/hidraw" / node);
        // A plain file stands in for the character device. It belongs to the user running the
        // test, which matters when access is judged. The mode is set by chmod afterwards because
        // the mode at creation would be cut by the umask.
        write(fs::path(places.dev) / node, "");
        ::chmod((fs::path(places.dev) / node).c_str(), mode);
    }

    void rule(const std::string& folder, const std::string& name, const std::string& text) {
        write(dir.path() / folder / name, text);
    }

    // Sets the session id and writes the record under the same name. For an id without a record a
    // test sets places.sessionId itself.
    void session(const std::string& id, const std::string& text) {
        places.sessionId = id;
        write(fs::path(places.sessionsDir) / id, text);
    }

    // The folders are read at the time of the call, so plug(), session() and changes to `places`
    // have to come before it.
    std::vector<ConnectionFinding> findings() const {
        return linuxConnectionFindings(places, kShippedUdevRule);
    }
    // The pointer leads into `all`, so the vector must outlive it. The result is null when the
    // check reported nothing, which is why callers assert before they use it.
    const ConnectionFinding* find(const std::vector<ConnectionFinding>& all,
                                  const std::string& check) const {
        for (const ConnectionFinding& f : all)
            if (f.check == check) return &f;
        return nullptr;
    }

    testing_support::TempDir dir;
    LinuxPlaces places;
};

// Joins check and status, as in "usb=ok", in the order reported. One comparison then covers which
// checks ran, their order and their results.
std::vector<std::string> checks(const std::vector<ConnectionFinding>& findings) {
    std::vector<std::string> names;
    for (const ConnectionFinding& f : findings)
        names.push_back(f.check + "=" + statusName(f.status));
    return names;
}

// Without a ZR80 there is no node to judge, so neither "node" nor "access" may appear, while the
// rule and the seat are still reported. The mouse has a hidraw node of its own, which must not be
// taken for a ZR80's.
TEST(LinuxConnectionCheck, NothingPluggedInSaysSoAndStillLooksAtRuleAndSeat) {
    FakeMachine m;
    m.plug("1-2", "046d", "c077", "hidraw0");  // a mouse
    const auto all = m.findings();
    EXPECT_EQ(checks(all),
              (std::vector<std::string>{"usb=problem", "udev-rule=problem", "seat=problem"}));
    EXPECT_EQ(all[0].text, "Kein ZR80 am USB gefunden.");
    // Asserted, since the next two lines dereference the optional.
    ASSERT_TRUE(all[1].fix);
    EXPECT_EQ(*all[1].fix, udevRuleInstallCommand());
    EXPECT_NE(all[1].fix->find("zr80ctl udev-rule | sudo tee /etc/udev/rules.d/70-zr80.rules"),
              std::string::npos);
}

TEST(LinuxConnectionCheck, AZr80WithItsNodeIsFoundAndItsAccessJudged) {
    struct Case {
        const char* name;
        const char* vendor;
        mode_t mode;
        unsigned uid;
        Status access;
    };
    // The node is made by whoever runs the test: the user judged is another.
    const unsigned other = static_cast<unsigned>(::getuid()) + 1;
    const Case cases[] = {
        {"first vendor ID, node only root's", "04d8", 0600, other, Status::problem},
        {"second vendor ID, node open to all", "44d8", 0666, other, Status::ok},
        {"root opens anything", "04d8", 0600, 0, Status::ok},
    };
    for (const Case& c : cases) {
        FakeMachine m;
        // Replaces the default user 1000 before the check runs. In the first case mode 0600 gives
        // rights to the file's owner alone, so the result depends on this user being a different
        // one.
        m.places.uid = c.uid;
        // The mouse takes hidraw0 and the ZR80 hidraw1. The node text expected below therefore
        // shows that the node was matched to the right device and not just the first one taken.
        m.plug("1-4", "046d", "c077", "hidraw0");
        m.plug("1-3", c.vendor, "ee85", "hidraw1", c.mode);
        const auto all = m.findings();
        // usb, node, access, udev-rule and seat. Asserted because the lines below index into the
        // vector.
        ASSERT_EQ(all.size(), 5u) << c.name;
        EXPECT_EQ(all[0].status, Status::ok) << c.name;
        EXPECT_EQ(all[0].text,
                  std::string("ZR80 am USB gefunden: ") + c.vendor + ":ee85 (Bus 1, Gerät 7).")
            << c.name;
        EXPECT_EQ(all[1].text, "Geräteknoten " + m.places.dev + "/hidraw1.") << c.name;
        EXPECT_EQ(all[2].check, "access") << c.name;
        EXPECT_EQ(all[2].status, c.access) << c.name << ": " << all[2].text;
        // A fix is offered exactly when access is a problem.
        EXPECT_EQ(all[2].fix.has_value(), c.access == Status::problem) << c.name;
    }
}

// The device is on the bus but has no hidraw node: "usb" stays ok, "node" is the problem, and
// "access" is left out as there is nothing to judge.
TEST(LinuxConnectionCheck, AZr80WithoutANodeIsNamedAsSuch) {
    FakeMachine m;
    m.plug("1-3", "04d8", "ee85", "");
    const auto all = m.findings();
    EXPECT_EQ(checks(all), (std::vector<std::string>{"usb=ok", "node=problem", "udev-rule=problem",
                                                     "seat=problem"}));
    EXPECT_NE(all[1].text.find("keinen hidraw-Geräteknoten"), std::string::npos);
}

TEST(LinuxConnectionCheck, TheRuleIsFoundWhereUdevReadsItAndComparedWithTheShippedOne) {
    const std::string shipped = kShippedUdevRule;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // folder/name, text
        Status status;
        const char* says;
    };
    // Rules are compared line by line without comments and blank lines, so the second case still
    // counts as the shipped rule. A file in etc replaces the one of the same name in lib, even
    // when the packaged one is right. The name counts as well: 99 sorts after 73-seat-late.rules,
    // so even the shipped text is a problem there.
    const Case cases[] = {
        {"packaged", {{"lib/70-zr80.rules", shipped}}, Status::ok, "entspricht der mitgelieferten"},
        {"same rules, other comments",
         {{"etc/70-zr80.rules", "# mine\n" + std::string(udevRuleLines(shipped)[0]) + "\n\n" +
                                    udevRuleLines(shipped)[1] + "\n"}},
         Status::ok,
         "entspricht"},
        {"an edited copy in /etc hides the packaged one",
         {{"lib/70-zr80.rules", shipped},
          {"etc/70-zr80.rules",
           "SUBSYSTEM==\"hidraw\", ATTRS{idProduct}==\"ee85\", MODE=\"0666\"\n"}},
         Status::problem,
         "weicht von der mitgelieferten ab"},
        {"read after the seat rules",
         {{"etc/99-zr80.rules", shipped}},
         Status::problem,
         "nach 73-seat-late.rules"},
        {"rules of other devices only",
         {{"lib/60-other.rules", "SUBSYSTEM==\"usb\"\n"}},
         Status::problem,
         "Keine udev-Regel"},
    };
    for (const Case& c : cases) {
        FakeMachine m;
        for (const auto& [file, text] : c.files)
            write(m.dir.path() / file, text);
        // No device is plugged in, as the rule is judged regardless; the finding is looked up by
        // name and not by position.
        const auto all = m.findings();
        const ConnectionFinding* rule = m.find(all, "udev-rule");
        ASSERT_NE(rule, nullptr) << c.name;
        EXPECT_EQ(rule->status, c.status) << c.name << ": " << rule->text;
        EXPECT_NE(rule->text.find(c.says), std::string::npos) << c.name << ": " << rule->text;
        EXPECT_EQ(rule->fix.has_value(), c.status == Status::problem) << c.name;
    }
}

TEST(LinuxConnectionCheck, TheSeatDecidesWhetherUaccessCovers) {
    struct Case {
        const char* name;
        const char* session;  // nullptr: no session id
        const char* record;   // nullptr: logind has no record
        Status status;
    };
    // Only an active session at a seat is ok. The remote one is active too but has no seat, and
    // ACTIVE=0 at seat0 is not enough. An id that logind has no record of gives unknown, not
    // problem, because nothing can be concluded from it.
    const Case cases[] = {
        {"no session (ssh, a service)", nullptr, nullptr, Status::problem},
        {"unknown to logind", "7", nullptr, Status::unknown},
        {"active at seat0", "3", "ACTIVE=1\nSEAT=seat0\nREMOTE=0\n", Status::ok},
        {"at the seat but another user is active", "3", "ACTIVE=0\nSEAT=seat0\n", Status::problem},
        {"remote", "5", "ACTIVE=1\nREMOTE=1\n", Status::problem},
    };
    for (const Case& c : cases) {
        FakeMachine m;
        if (c.session && c.record) m.session(c.session, c.record);
        if (c.session && !c.record) m.places.sessionId = c.session;
        const auto all = m.findings();
        const ConnectionFinding* seat = m.find(all, "seat");
        ASSERT_NE(seat, nullptr) << c.name;
        EXPECT_EQ(seat->status, c.status) << c.name << ": " << seat->text;
    }
}

TEST(LinuxConnectionCheck, AccessFollowsModeOwnerGroupAndAcl) {
    // Permissions are the usual bits, 4 for read and 2 for write, so 6 is both. User 1000 gets 6
    // cut by the mask 6, which leaves 6. User 1001 matches no entry and falls to other with 0.
    const std::vector<AclEntry> seatUser = {{Tag::userObj, 0, 6},
                                            {Tag::user, 1000, 6},
                                            {Tag::groupObj, 0, 6},
                                            {Tag::mask, 0, 6},
                                            {Tag::other, 0, 0}};
    // The entry grants 6 but the mask is 4: 6 & 4 = 4, read without write, so the answer is no.
    const std::vector<AclEntry> masked = {{Tag::userObj, 0, 6},
                                          {Tag::user, 1000, 6},
                                          {Tag::groupObj, 0, 0},
                                          {Tag::mask, 0, 4},
                                          {Tag::other, 0, 0}};
    // Group 46 gets 6 & 6 = 6. A user in none of the groups listed falls through to other, which
    // also has 6.
    const std::vector<AclEntry> namedGroup = {{Tag::userObj, 0, 6},
                                              {Tag::groupObj, 0, 0},
                                              {Tag::group, 46, 6},
                                              {Tag::mask, 0, 6},
                                              {Tag::other, 0, 6}};
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
        gid_t group;
        const std::vector<AclEntry>* acl;
        uid_t uid;
        std::vector<gid_t> groups;
        bool may;
    };
    // The first class that matches decides, and later ones are not asked. With mode 0606 a member
    // of group 46 gets the group's 0 and is refused, although others have 6. Reading alone is not
    // enough either, as the owner with 0400 shows.
    const Case cases[] = {
        {"root's node, a user", 0600, 0, 0, nullptr, 1000, {1000}, false},
        {"root's node, root", 0600, 0, 0, nullptr, 0, {0}, true},
        {"the owner", 0600, 1000, 0, nullptr, 1000, {1000}, true},
        {"the owner may only read", 0400, 1000, 0, nullptr, 1000, {1000}, false},
        {"through the group", 0660, 0, 46, nullptr, 1000, {1000, 46}, true},
        {"group member denied though others may", 0606, 0, 46, nullptr, 1000, {46}, false},
        {"others", 0666, 0, 0, nullptr, 1000, {1000}, true},
        {"ACL for the seat's user", 0660, 0, 0, &seatUser, 1000, {1000}, true},
        {"ACL for another user", 0660, 0, 0, &seatUser, 1001, {1001}, false},
        {"ACL entry cut by the mask", 0640, 0, 0, &masked, 1000, {1000}, false},
        {"ACL named group", 0666, 0, 0, &namedGroup, 1000, {46}, true},
        {"ACL others when no group matches", 0666, 0, 0, &namedGroup, 1000, {1000}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mayReadAndWrite(c.mode, c.owner, c.group, c.acl, c.uid, c.groups), c.may)
            << c.name;
}

// The value is a four-byte version followed by entries of eight bytes: tag and permissions with
// two bytes each, then a four-byte id, all little-endian. E8 03 00 00 is 0x3E8 = 1000. Four
// entries make 4 + 4 * 8 = 36 bytes, while the first 10 bytes leave 6 after the version, which is
// no whole entry.
TEST(LinuxConnectionCheck, AclBytesAreReadAsTheKernelWritesThem) {
    // version 2, user_obj rw-, user 1000 rw-, mask rw-, other ---
    const unsigned char bytes[] = {2,    0,    0,    0,    1,    0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                   2,    0,    6,    0,    0xE8, 3, 0, 0, 0x10, 0,    6,    0,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // The length is given explicitly because the bytes contain zeros, at which a C string would
    // end.
    const std::string_view text(reinterpret_cast<const char*>(bytes), sizeof bytes);
    const auto acl = parsePosixAcl(text);
    ASSERT_TRUE(acl);
    ASSERT_EQ(acl->size(), 4u);
    EXPECT_EQ((*acl)[1], (AclEntry{Tag::user, 1000, 6}));
    EXPECT_EQ((*acl)[2].tag, Tag::mask);
    EXPECT_FALSE(parsePosixAcl(text.substr(0, 10))) << "not a whole number of entries";
    std::string other(text);
    other[0] = 1;
    EXPECT_FALSE(parsePosixAcl(other)) << "another version";
    // Ten characters for type and mode, then the plus sign that marks an ACL. What follows is not
    // compared.
    EXPECT_EQ(describeNode(S_IFCHR | 0660, "root", "root", &*acl).substr(0, 11), "crw-rw----+");
}

}  // namespace
}  // namespace zr80
