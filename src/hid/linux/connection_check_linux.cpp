/*
 * Builds an ordered list of findings on whether a ZR80 can be opened and, if not, why.
 * linuxConnectionFindings judges the udev rule and the login session first, then follows the
 * device from the USB to its hidraw node to the access rights, stopping at the first missing link.
 * The folders and the identity to judge come in through LinuxPlaces, which ofThisProcess fills for
 * the running process. A file that cannot be read becomes an absent value, which the check using
 * it turns into a finding or skips.
 */
#include "hid/linux/connection_check_linux.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base/device_layout.h"

namespace zr80 {

namespace fs = std::filesystem;
using Status = ConnectionFinding::Status;

namespace {

// The leading 70 keeps the installed file below kSeatLateRule, as ruleFinding demands.
constexpr char kRuleName[] = "70-zr80.rules";
// uaccess takes effect only in rules read before this one.
constexpr int kSeatLateRule = 73;

// Text of white space alone gives an empty string. For " 7\r\n" both b and e are 1, so one
// character is kept.
std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// The first line of a small sysfs or state file; nothing when it cannot be read.
std::optional<std::string> readLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    // An empty file fails in getline and counts as unreadable, while a blank first line gives an
    // empty string.
    if (!in || !std::getline(in, line)) return std::nullopt;
    return trim(line);
}

std::optional<std::string> readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The whole text must be hex digits without a prefix: "1a2b" gives 0x1A2B, while "0x12" stops at
// the x and is refused because ptr is not at the end.
std::optional<std::uint16_t> hex16(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    unsigned value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value, 16);
    // unsigned is wider than the result: "12345" parses, and without the range test the cast would
    // cut it to 0x2345.
    if (ec != std::errc{} || ptr != end || value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// Fills from the right and so keeps leading zeros: 0x1A2 sets '2', 'a', '1' and '0' in turn,
// giving "01a2".
std::string hex4(std::uint16_t v) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s(4, '0');
    for (int k = 3; k >= 0; --k, v = static_cast<std::uint16_t>(v >> 4))
        s[static_cast<std::size_t>(k)] = kDigits[v & 0xF];
    return s;
}

// dir is what hidrawNamesBelow searches under; the other fields only go into the message, so the
// bus and device numbers stay text.
struct UsbZr80 {
    fs::path dir;  // canonical sysfs folder of the USB device
    std::uint16_t vendor = 0;
    std::string busnum, devnum;
};

std::vector<UsbZr80> findUsbZr80(const LinuxPlaces& places) {
    std::vector<UsbZr80> found;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty loop instead of an exception, so it
    // ends as no ZR80 found.
    for (const auto& entry : fs::directory_iterator(fs::path(places.sys) / "bus/usb/devices", ec)) {
        const fs::path dir = entry.path();
        const auto vendor = hex16(readLine(dir / "idVendor"));
        const auto product = hex16(readLine(dir / "idProduct"));
        // The folder also lists USB interfaces, which have no ID files; hex16 then returns nothing
        // and they drop out here.
        if (!vendor || !product || !protocol::isZr80(*vendor, *product)) continue;
        UsbZr80 z;
        std::error_code canon;
        // The entries are symbolic links. hidrawNamesBelow compares resolved paths, so the link's
        // own path would match no node; it is kept only when resolving fails, so that the device
        // is still reported.
        z.dir = fs::canonical(dir, canon);
        if (canon) z.dir = dir;
        z.vendor = *vendor;
        z.busnum = readLine(dir / "busnum").value_or("?");
        z.devnum = readLine(dir / "devnum").value_or("?");
        found.push_back(std::move(z));
    }
    // Directory order is unspecified; sorting makes the first device, the one the later checks
    // follow, a repeatable choice.
    std::sort(found.begin(), found.end(),
              [](const UsbZr80& a, const UsbZr80& b) { return a.dir < b.dir; });
    return found;
}

// The hidraw nodes whose device sits below the USB device's folder.
std::vector<std::string> hidrawNamesBelow(const LinuxPlaces& places, const fs::path& usbDir) {
    std::vector<std::string> names;
    std::error_code ec;
    // The slash ends the match at a folder boundary: without it a device in 1-1 would also claim
    // the nodes of its neighbour 1-10.
    const std::string prefix = usbDir.string() + "/";
    for (const auto& entry : fs::directory_iterator(fs::path(places.sys) / "class/hidraw", ec)) {
        std::error_code canon;
        const fs::path real = fs::canonical(entry.path(), canon);
        if (canon) continue;
        if (real.string().rfind(prefix, 0) == 0) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// pw_name points into buffer, so the name is copied into the returned string before the buffer
// goes. A user without an entry gives return value 0 and a null result, hence both tests; then, or
// when the lookup fails, the number stands in for the name.
std::string userName(uid_t uid) {
    passwd pw{};
    passwd* result = nullptr;
    std::array<char, 4096> buffer{};
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &result) == 0 && result != nullptr)
        return pw.pw_name;
    return std::to_string(uid);
}

// Works as userName does; an entry that does not fit the buffer, members included, also comes out
// as the number.
std::string groupName(gid_t gid) {
    group gr{};
    group* result = nullptr;
    std::array<char, 4096> buffer{};
    if (::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &result) == 0 && result != nullptr)
        return gr.gr_name;
    return std::to_string(gid);
}

// Takes one octal digit of a mode or the rights of an ACL entry: 6 is 4 + 2 and gives "rw-".
std::string permText(unsigned perm) {
    std::string s = "---";
    if (perm & 4) s[0] = 'r';
    if (perm & 2) s[1] = 'w';
    if (perm & 1) s[2] = 'x';
    return s;
}

// The text stays with its path so that ruleFinding can compare the rules without reading the file
// again.
struct RuleFile {
    fs::path path;
    std::string text;
};

// The rules files udev reads that speak of a ZR80 (its product ID), each
// name once, the one udev reads.
std::vector<RuleFile> zr80RuleFiles(const LinuxPlaces& places) {
    // Keyed by file name because udev orders rules files by name across all folders; the result
    // keeps that order.
    std::map<std::string, RuleFile> byName;
    for (const std::string& dir : places.rulesDirs) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            const std::string name = entry.path().filename().string();
            if (!name.ends_with(".rules") || byName.count(name)) continue;
            const auto text = readText(entry.path());
            if (!text) continue;
            // An earlier folder's file hides a later one even when it is not ours.
            byName[name] = RuleFile{entry.path(), *text};
        }
    }
    std::vector<RuleFile> files;
    for (auto& [name, file] : byName) {
        // Searching the rule lines instead of the raw text keeps a file that names the ID only in
        // a comment from counting.
        for (const std::string& line : udevRuleLines(file.text)) {
            std::string lower = line;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (lower.find("ee85") != std::string::npos) {
                files.push_back(std::move(file));
                // One match is enough, and file has just been moved from: a second match would
                // list an emptied entry.
                break;
            }
        }
    }
    return files;
}

// from_chars leaves n alone when no number leads, so "70-zr80.rules" gives 70 and "zr80.rules"
// gives -1.
int leadingNumber(const std::string& name) {
    int n = -1;
    std::from_chars(name.data(), name.data() + name.size(), n);
    return n;
}

ConnectionFinding finding(const char* check, Status status, std::string text,
                          std::optional<std::string> fix = std::nullopt) {
    return ConnectionFinding{check, status, std::move(text), std::move(fix)};
}

// Stops at the first file that fails, so the ok result needs each listed file to pass. ruleOk
// turns true only on that last path; the caller uses it to choose the remedy for refused access.
ConnectionFinding ruleFinding(const LinuxPlaces& places, std::string_view shippedRule,
                              bool& ruleOk) {
    using namespace connection_check;
    ruleOk = false;
    const std::vector<RuleFile> files = zr80RuleFiles(places);
    if (files.empty())
        return finding(kUdevRule, Status::problem,
                       "Keine udev-Regel für das ZR80 installiert: nur root darf das Gerät öffnen.",
                       udevRuleInstallCommand());
    const std::vector<std::string> shipped = udevRuleLines(shippedRule);
    for (const RuleFile& f : files) {
        const std::string name = f.path.filename().string();
        const int number = leadingNumber(name);
        // A name without a number counts as late, since digits sort before letters: 70 passes, 73
        // and -1 do not.
        if (number < 0 || number >= kSeatLateRule)
            return finding(kUdevRule, Status::problem,
                           "Die udev-Regel " + f.path.string() +
                               " wird nach 73-seat-late.rules gelesen: ihr uaccess wirkt nicht.",
                           "sudo rm " + f.path.string() + " && " + udevRuleInstallCommand());
        // Comments, blank lines and outer spacing may differ from the shipped rule; the wording
        // and order of the rule lines may not.
        if (udevRuleLines(f.text) != shipped)
            return finding(
                kUdevRule, Status::problem,
                "Die udev-Regel " + f.path.string() + " weicht von der mitgelieferten ab.",
                udevRuleInstallCommand());
    }
    ruleOk = true;
    return finding(kUdevRule, Status::ok,
                   "Die udev-Regel " + files.front().path.string() +
                       " ist installiert und entspricht der mitgelieferten.");
}

// Each test relies on the ones before it: root needs no session, a session must be named before
// its record can be read, and the record must show a local seat before being active counts.
ConnectionFinding seatFinding(const LinuxPlaces& places) {
    using namespace connection_check;
    if (places.uid == 0)
        return finding(kSeat, Status::ok,
                       "Das Programm läuft als root: es darf jedes Gerät öffnen.");
    const std::string login =
        "Am Arbeitsplatz selbst (grafisch oder an der Konsole) anmelden und das Programm dort "
        "starten.";
    // Must come before the path is built: an empty ID would name the sessions folder itself.
    if (places.sessionId.empty())
        return finding(kSeat, Status::problem,
                       "Keine Anmeldesitzung erkannt (z. B. über SSH oder als Dienst gestartet): "
                       "die udev-Regel gibt das Gerät nur dem am Arbeitsplatz angemeldeten "
                       "Benutzer frei.",
                       login);
    const auto text = readText(fs::path(places.sessionsDir) / places.sessionId);
    // This finding carries no remedy, so refused access with a good rule falls through to the
    // advice to plug in again.
    if (!text)
        return finding(kSeat, Status::unknown,
                       "Die Anmeldesitzung " + places.sessionId +
                           " ist systemd-logind nicht bekannt; ob uaccess greift, bleibt offen.");
    std::map<std::string, std::string> keys;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first '=', so later ones stay in the value; lines without one are skipped,
        // and a repeated key keeps its last value.
        const auto eq = line.find('=');
        if (eq != std::string::npos) keys[line.substr(0, eq)] = trim(line.substr(eq + 1));
    }
    // operator[] yields an empty string for an absent key, so a record without SEAT is treated
    // like one with an empty SEAT, and one without ACTIVE as not active.
    const std::string seat = keys["SEAT"];
    if (seat.empty() || keys["REMOTE"] == "1")
        return finding(kSeat, Status::problem,
                       "Die Anmeldesitzung " + places.sessionId +
                           " gehört zu keinem Arbeitsplatz (entfernt angemeldet): uaccess gibt "
                           "das Gerät nicht frei.",
                       login);
    if (keys["ACTIVE"] != "1")
        return finding(kSeat, Status::problem,
                       "Die Anmeldesitzung " + places.sessionId + " am Arbeitsplatz " + seat +
                           " ist nicht die aktive: uaccess gibt das Gerät nur der aktiven frei.",
                       "Zur eigenen Sitzung wechseln und das ZR80 neu einstecken.");
    return finding(kSeat, Status::ok,
                   "Die Anmeldesitzung " + places.sessionId + " ist aktiv am Arbeitsplatz " + seat +
                       ": uaccess gibt diesem Benutzer das Gerät frei.");
}

}  // namespace

// Fills only the identity and the kernel check; the folders keep their defaults.
LinuxPlaces LinuxPlaces::ofThisProcess() {
    LinuxPlaces p;
    if (const char* id = std::getenv("XDG_SESSION_ID")) p.sessionId = id;
    p.uid = ::geteuid();
    p.kernelAllowsOpening = [](const std::string& node) {
        // access(), not faccessat(): the program is never set-user-ID, so
        // the real IDs are the ones that open.
        return ::access(node.c_str(), R_OK | W_OK) == 0;
    };
    // getgroups need not include the effective group, so it is added by itself. A duplicate does
    // no harm, as the list is only searched.
    p.groups.push_back(::getegid());
    // With size 0 getgroups only returns the count, which sizes the buffer for the second call.
    const int n = ::getgroups(0, nullptr);
    if (n > 0) {
        std::vector<gid_t> more(static_cast<std::size_t>(n));
        const int got = ::getgroups(n, more.data());
        // Takes just the entries really filled in; if the second call fails, got is -1 and the
        // effective group stands alone.
        if (got > 0) p.groups.insert(p.groups.end(), more.begin(), more.begin() + got);
    }
    return p;
}

// The layout is a 4-byte version, which must be 2, then 8 bytes per entry: tag in 2, rights in 2,
// ID in 4, all little-endian. So 28 bytes hold (28 - 4) / 8 = 3 entries, while 30 leave a
// remainder and are refused. A version alone gives an empty list, which mayReadAndWrite treats as
// no ACL.
std::optional<std::vector<AclEntry>> parsePosixAcl(std::string_view bytes) {
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended where char is
    // signed, which would set the upper bits.
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    };
    // The length is tested first because u32(0) reads four bytes; the remainder test then ensures
    // that the loop finds each entry whole.
    if (bytes.size() < 4 || (bytes.size() - 4) % 8 != 0 || u32(0) != 2) return std::nullopt;
    std::vector<AclEntry> entries;
    for (std::size_t at = 4; at < bytes.size(); at += 8) {
        AclEntry e;
        switch (u16(at)) {
            case 0x01:
                e.tag = AclEntry::Tag::userObj;
                break;
            case 0x02:
                e.tag = AclEntry::Tag::user;
                break;
            case 0x04:
                e.tag = AclEntry::Tag::groupObj;
                break;
            case 0x08:
                e.tag = AclEntry::Tag::group;
                break;
            case 0x10:
                e.tag = AclEntry::Tag::mask;
                break;
            case 0x20:
                e.tag = AclEntry::Tag::other;
                break;
            default:
                // An unknown tag discards the whole list, so no verdict rests on a partly
                // understood ACL.
                return std::nullopt;
        }
        e.perm = u16(at + 2) & 7u;
        e.id = u32(at + 4);
        entries.push_back(e);
    }
    return entries;
}

// The first class that fits the user decides, even if a later one would grant more: with mode 0066
// and no ACL the owner is refused although everyone else may read and write.
bool mayReadAndWrite(mode_t mode, uid_t owner, gid_t group, const std::vector<AclEntry>* acl,
                     uid_t uid, const std::vector<gid_t>& groups) {
    constexpr unsigned kRw = 6;
    if (uid == 0) return true;
    const auto inGroups = [&](gid_t g) {
        return std::find(groups.begin(), groups.end(), g) != groups.end();
    };
    // Both bits must be there: for rights of 4, 4 & 6 is 4 and not 6, so reading alone is refused.
    const auto allows = [](unsigned perm) { return (perm & kRw) == kRw; };
    if (acl == nullptr || acl->empty()) {
        if (uid == owner) return allows((mode >> 6) & 7u);
        if (inGroups(group)) return allows((mode >> 3) & 7u);
        return allows(mode & 7u);
    }
    // The access check of POSIX ACLs: owner, named user (masked), the groups
    // (any that grants, masked), other.
    unsigned mask = 7;
    // The mask is looked up before any entry is judged because it may stand behind the entries it
    // limits. Without a mask entry the 7 limits nothing.
    for (const AclEntry& e : *acl)
        if (e.tag == AclEntry::Tag::mask) mask = e.perm;
    if (uid == owner) {
        for (const AclEntry& e : *acl)
            if (e.tag == AclEntry::Tag::userObj) return allows(e.perm);
    }
    for (const AclEntry& e : *acl)
        if (e.tag == AclEntry::Tag::user && e.id == uid) return allows(e.perm & mask);
    // A group entry that refuses does not end the search. With mask 6, an owning group of 4 fails
    // but a further matching group of 6 grants; with mask 4 that second one gives 6 & 4 & 6 = 4
    // and fails too.
    bool groupMatched = false;
    for (const AclEntry& e : *acl) {
        const bool matches = (e.tag == AclEntry::Tag::groupObj && inGroups(group)) ||
                             (e.tag == AclEntry::Tag::group && inGroups(e.id));
        if (!matches) continue;
        groupMatched = true;
        if ((e.perm & mask & kRw) == kRw) return true;
    }
    // A user whose groups matched but did not grant must not fall through to the rights of others,
    // which may be wider.
    if (groupMatched) return false;
    for (const AclEntry& e : *acl)
        if (e.tag == AclEntry::Tag::other) return allows(e.perm);
    return false;
}

// Follows the style of ls -l. On a node with an extended ACL the middle three letters show the
// mask instead of the owning group's rights, which is why the named entries are spelled out. acl
// may be null.
std::string describeNode(mode_t mode, const std::string& owner, const std::string& group,
                         const std::vector<AclEntry>* acl) {
    std::string s = S_ISCHR(mode) ? "c" : S_ISREG(mode) ? "-" : "?";
    s += permText((mode >> 6) & 7u) + permText((mode >> 3) & 7u) + permText(mode & 7u);
    // Owner, owning group and other are in the mode already, so only a named user or group earns
    // the plus sign.
    const bool named = acl && std::any_of(acl->begin(), acl->end(), [](const AclEntry& e) {
                           return e.tag == AclEntry::Tag::user || e.tag == AclEntry::Tag::group;
                       });
    if (named) s += "+";
    s += " " + owner + ":" + group;
    if (named) {
        s += ", ACL:";
        for (const AclEntry& e : *acl) {
            // Shows the rights as entered, before the mask, so they can be wider than what
            // mayReadAndWrite grants.
            if (e.tag == AclEntry::Tag::user)
                s += " user:" + userName(e.id) + ":" + permText(e.perm);
            else if (e.tag == AclEntry::Tag::group)
                s += " group:" + groupName(e.id) + ":" + permText(e.perm);
        }
    }
    return s;
}

// Trimming also removes the carriage return of DOS line ends, so such a copy of a rule still
// compares equal.
std::vector<std::string> udevRuleLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        // min turns a missing newline into the end of the text. For "a\nb" the pieces are 0 to 1
        // and 2 to 3; then start is 4, past the size of 3, and the loop ends.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = trim(text.substr(start, end - start));
        if (!line.empty() && line[0] != '#') lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The text goes through sudo tee because a plain redirection would be opened by the user's own
// shell without root's rights. The reload must precede the trigger, which replays events for
// devices already present under the new rules.
std::string udevRuleInstallCommand() {
    return std::string("zr80ctl udev-rule | sudo tee /etc/udev/rules.d/") + kRuleName +
           " >/dev/null && sudo udevadm control --reload && sudo udevadm trigger";
}

// Gives three findings without a device, four without a usable node and five when access could be
// judged.
std::vector<ConnectionFinding> linuxConnectionFindings(const LinuxPlaces& places,
                                                       std::string_view shippedRule) {
    using namespace connection_check;
    std::vector<ConnectionFinding> out;
    bool ruleOk = false;
    // Both are worked out before the device is looked at, because the remedy for refused access
    // depends on them.
    ConnectionFinding rule = ruleFinding(places, shippedRule, ruleOk);
    ConnectionFinding seat = seatFinding(places);
    // The rule and the seat come last, whatever was found of the device.
    const auto withRuleAndSeat = [&] {
        // Moves from rule, seat and out, so this may run only once, as the last step before
        // returning.
        out.push_back(std::move(rule));
        out.push_back(std::move(seat));
        return std::move(out);
    };

    const std::vector<UsbZr80> usb = findUsbZr80(places);
    if (usb.empty()) {
        out.push_back(finding(kUsb, Status::problem, "Kein ZR80 am USB gefunden.",
                              "Das ZR80 mit einem USB-Datenkabel anschließen und einschalten; "
                              "ein anderes Kabel oder einen anderen USB-Anschluss versuchen."));
        return withRuleAndSeat();
    }
    // The node and access checks follow this device alone; others are merely counted in the
    // message.
    const UsbZr80& z = usb.front();
    std::string where = "ZR80 am USB gefunden: " + hex4(z.vendor) + ":" +
                        hex4(protocol::kProductId) + " (Bus " + z.busnum + ", Gerät " + z.devnum +
                        ")";
    if (usb.size() > 1)
        where += "; " + std::to_string(usb.size() - 1) + " weitere(s) ZR80 angeschlossen";
    out.push_back(finding(kUsb, Status::ok, where + "."));

    const std::vector<std::string> names = hidrawNamesBelow(places, z.dir);
    if (names.empty()) {
        out.push_back(finding(kNode, Status::problem,
                              "Das ZR80 ist am USB, aber es hat keinen hidraw-Geräteknoten: der "
                              "HID-Treiber hat es (noch) nicht übernommen.",
                              "Das ZR80 aus- und wieder einstecken; \"sudo dmesg | tail\" zeigt, "
                              "was der Kernel dazu meldet."));
        return withRuleAndSeat();
    }
    const std::string node = (fs::path(places.dev) / names.front()).string();
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0) {
        out.push_back(finding(kNode, Status::problem,
                              "Der Geräteknoten " + node + " fehlt (" + std::strerror(errno) +
                                  "), obwohl das ZR80 angeschlossen ist.",
                              "Das ZR80 aus- und wieder einstecken."));
        return withRuleAndSeat();
    }
    out.push_back(finding(kNode, Status::ok, "Geräteknoten " + node + "."));

    std::optional<std::vector<AclEntry>> acl;
    std::array<char, 1024> raw{};
    const ssize_t n = ::getxattr(node.c_str(), "system.posix_acl_access", raw.data(), raw.size());
    // A node without an ACL, or one whose list exceeds the buffer, makes getxattr return -1; acl
    // then stays empty and the mode alone is described.
    if (n > 0) acl = parsePosixAcl(std::string_view(raw.data(), static_cast<std::size_t>(n)));
    const std::vector<AclEntry>* aclp = acl ? &*acl : nullptr;
    const std::string shape =
        describeNode(st.st_mode, userName(st.st_uid), groupName(st.st_gid), aclp);
    const std::string who = places.uid == 0 ? "root" : "Der Benutzer " + userName(places.uid);
    // With the hook set, as ofThisProcess does, its answer decides, and shape only shows the mode
    // and ACL beside it.
    const bool may = places.kernelAllowsOpening ? places.kernelAllowsOpening(node)
                                                : mayReadAndWrite(st.st_mode, st.st_uid, st.st_gid,
                                                                  aclp, places.uid, places.groups);
    if (may) {
        out.push_back(finding(kAccess, Status::ok,
                              who + " darf " + node + " lesen und schreiben (" + shape + ")."));
    } else {
        std::string fix;
        // The rule goes first because the seat matters only through the rule's uaccess tag. When
        // neither offers a remedy, plugging in again lets udev apply the rule to a new node.
        if (!ruleOk)
            fix = udevRuleInstallCommand() + ", dann das ZR80 neu einstecken.";
        else if (seat.status != Status::ok && seat.fix)
            fix = *seat.fix;
        else
            fix = "Das ZR80 aus- und wieder einstecken: die Regel wirkt beim Einstecken.";
        out.push_back(finding(kAccess, Status::problem,
                              who + " darf " + node + " nicht öffnen (" + shape + ").", fix));
    }
    return withRuleAndSeat();
}

}  // namespace zr80
