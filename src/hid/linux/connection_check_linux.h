#pragma once

// The Linux side of the connection check: a ZR80 on the USB (sysfs), its
// hidraw node, whether this user may open it (mode, owner, group, ACL),
// whether the udev rule that grants the seat's user access is installed and
// the same as the one shipped with the tool, and whether this user sits at
// a seat the rule's uaccess tag covers. Read from files only, so that every
// place can be a folder of a test.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hid/connection_finding.h"

namespace zr80 {

struct LinuxPlaces {
    std::string sys = "/sys";
    std::string dev = "/dev";
    // In the order udev reads them: a file in an earlier folder hides one
    // of the same name in a later one.
    std::vector<std::string> rulesDirs = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                          "/usr/local/lib/udev/rules.d", "/usr/lib/udev/rules.d",
                                          "/lib/udev/rules.d"};
    // systemd-logind's record of the sessions.
    std::string sessionsDir = "/run/systemd/sessions";
    // XDG_SESSION_ID of this process; empty when it has none.
    std::string sessionId;
    uid_t uid = 0;
    std::vector<gid_t> groups;  // the effective group and the supplementary ones
    // Whether this process may open a node for reading and writing, as the
    // kernel judges it (capabilities included); unset, the verdict is
    // worked out from mode, owner, group and ACL for `uid` and `groups`.
    std::function<bool(const std::string& node)> kernelAllowsOpening;

    // This process on this machine.
    static LinuxPlaces ofThisProcess();
};

// One entry of a POSIX access ACL.
struct AclEntry {
    enum class Tag { userObj, user, groupObj, group, mask, other };
    Tag tag = Tag::other;
    std::uint32_t id = 0;  // user or group for user/group entries
    unsigned perm = 0;     // 4 read, 2 write, 1 execute
    bool operator==(const AclEntry&) const = default;
};

// The kernel's form of "system.posix_acl_access"; nothing when it is not one.
std::optional<std::vector<AclEntry>> parsePosixAcl(std::string_view bytes);

// Whether `uid` with `groups` may open a node for reading and writing, by
// its mode, owner and group and, when it has one, its ACL.
bool mayReadAndWrite(mode_t mode, uid_t owner, gid_t group, const std::vector<AclEntry>* acl,
                     uid_t uid, const std::vector<gid_t>& groups);

// "crw-rw----+ root:plugdev" with the ACL's named entries after it.
std::string describeNode(mode_t mode, const std::string& owner, const std::string& group,
                         const std::vector<AclEntry>* acl);

// The rule lines of a rules file (no comments, no blank lines, trimmed).
std::vector<std::string> udevRuleLines(std::string_view text);

// The command that installs the rule shipped with the tool.
std::string udevRuleInstallCommand();

// The findings in the order a technician asks them; `shippedRule` is the
// text of the rule the tool comes with.
std::vector<ConnectionFinding> linuxConnectionFindings(const LinuxPlaces& places,
                                                       std::string_view shippedRule);

}  // namespace zr80
