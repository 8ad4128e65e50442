/*
 * Runs one zr80ctl command line and turns its outcome into an exit status. runCli looks the first
 * argument up in the table that commands() builds, takes out the device options, lets parseArgs
 * check the rest against the table row and calls the row's run function. The run functions work
 * through a Workspace and its Session; they return a status, or throw, and runCli maps a
 * UsageError to the usage status and other standard exceptions to the row's troubleExit. Commands
 * that work on a device share DeviceLink for bus, trace and stop signals, and
 * PrintingTransferWindow for progress. The same table feeds the help texts and manualPage, so
 * syntax and documentation change in one place.
 */
#include "cli/commands.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <tuple>

#include "base/atomic_file.h"
#include "base/manual_page.h"
#include "base/shipped_udev_rule.h"
#include "base/utf8_path.h"
#include "base/version.h"
#include "check/system_check.h"
#include "cli/edit.h"
#include "cli/json.h"
#include "cli/stop_signals.h"
#include "cli/workspace.h"
#include "compare/config_diff.h"
#include "model/element_texts.h"
#include "model/layout.h"
#include "model/printable.h"
#include "model/str_to_int.h"
#include "model/timing/timing.h"
#include "session/commission_record.h"
#include "session/commissioning.h"
#include "session/device_backup.h"
#include "session/firmware_files.h"
#include "session/session.h"
#include "session/state_files.h"
#include "session/support_bundle.h"
#include "session/write_guard.h"
#include "setup/device_options.h"
#include "slotplan/slot_plan.h"
#include "slotplan/slot_plan_drawing.h"
#include "slotplan/slot_plan_svg.h"

namespace zr80::cli {
namespace {

// Passes what is written on to another stream buffer and keeps the start of
// the last line, so that a failure's reason is said once: when stderr's last
// line already gives it, nothing is added.
class LineWatch : public std::streambuf {
  public:
    // The target buffer is borrowed, not owned: it has to outlive this object. No put area is set
    // up, so nothing is held back here and single characters reach overflow() one by one.
    explicit LineWatch(std::streambuf* to) : to_(to) {}
    // Looks at the last finished line only; text after the last line break does not count yet.
    // Since at most kKept bytes of a line are kept, a longer start could not match. The longest
    // one asked for here, "zr80ctl: support-bundle: ", has 25.
    bool lastLineStartsWith(const std::string& start) const { return last_.starts_with(start); }

  protected:
    // Without a put area each single character written lands here. An end-of-file argument carries
    // no character to write, so it is answered with a value other than end-of-file, which means
    // success to the stream.
    int overflow(int c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        note(traits_type::to_char_type(c));
        return to_->sputc(traits_type::to_char_type(c));
    }
    // Block writes bypass overflow(), so they must be noted here as well, or most text written
    // with << would be missed. The target's own count is returned, so a short write there still
    // shows up as an error of the stream in front.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize k = 0; k < n; ++k)
            note(s[k]);
        return to_->sputn(s, n);
    }
    // Passes a flush on to the target. The progress line ends in no line break and relies on this
    // to become visible at once.
    int sync() override { return to_->pubsync(); }

  private:
    // Keeps two texts: the line being written and the last one finished. A line break moves the
    // first into the second, a carriage return throws the unfinished one away. So "42 %", a
    // carriage return and "zr80ctl: read: x" with a line break leave "zr80ctl: read: x" as the
    // last line, without the progress text in front of it.
    void note(char c) {
        if (c == '\n') {
            // The moved-from string has an unspecified content, so the clear() that follows is
            // needed before the next line is collected.
            last_ = std::move(current_);
            current_.clear();
        } else if (c == '\r') {
            current_.clear();  // a progress line drawn anew or cleared
        } else if (current_.size() < kKept) {
            // Bytes past the limit are dropped, not the line: its start stays usable for the
            // comparison however long the line gets.
            current_ += c;
        }
    }
    static constexpr std::size_t kKept = 64;
    std::streambuf* to_;
    std::string current_;
    std::string last_;
};

// The checked command line as a run function gets it. The pointers err and errLines refer to local
// objects of runCli, so an Args must not be kept beyond the run. parseArgs fills in the command,
// positional arguments, flags and options; runCli adds the device options and the streams
// afterwards.
struct Args {
    std::string command;
    std::vector<std::string> positional;
    setup::DeviceOptions device;  // commands that reach a device
    std::ostream* err = nullptr;
    bool errIsTerminal = false;  // read, write and update draw their progress line on it
    // Flags are stored with their dashes, as "--json". A set makes a repeated flag harmless, while
    // parseArgs refuses an option that is given twice.
    std::set<std::string> flags;
    std::map<std::string, std::string> options;
    bool has(const std::string& f) const { return flags.count(f) != 0; }
    // Null means the option was not given; an option given with an empty value yields a pointer to
    // an empty string. The pointer leads into the map and is good as long as this Args is neither
    // changed nor destroyed.
    const std::string* option(const std::string& o) const {
        const auto it = options.find(o);
        return it == options.end() ? nullptr : &it->second;
    }
    // May be null, in which case reasonTold() says false and a caller prints its reason.
    const LineWatch* errLines = nullptr;
    // Whether stderr's last line is a reason of this command's.
    bool reasonTold() const {
        // The colon after the program name and the one after the command both count. For write,
        // "zr80ctl: write: ..." is a told reason, but a general warning "zr80ctl: ..." is not, and
        // neither is the count line of check, which starts with "zr80ctl check: ".
        return errLines && errLines->lastLineStartsWith("zr80ctl: " + command + ": ");
    }
};

// A failure: its reason as one line "zr80ctl: COMMAND: reason" on stderr,
// whatever went to standard output before; returns `rc`.
int fail(const Args& args, const std::string& reason, int rc = kExitFailure) {
    *args.err << "zr80ctl: " << args.command << ": " << printableText(reason) << '\n';
    return rc;
}

// The exit code of diff, check and commission for trouble (a file that
// cannot be read): 1 is an answer of theirs, as with diff(1).
constexpr int kTrouble = 2;

// As maxPositional this switches the upper check in parseArgs off, since no size can be greater
// than the largest value of its type.
constexpr std::size_t kAnyNumber = std::numeric_limits<std::size_t>::max();

// One row of the command table. The rows are filled by position, so the order of these members
// must match the rows in commands(). A row that leaves out the last member gets kExitFailure as
// its troubleExit.
struct Command {
    std::string name;
    std::string synopsis;
    std::string help;
    // A name listed here stands alone; one listed under options swallows the argument after it. A
    // name in neither list is refused by parseArgs as an unknown option.
    std::vector<std::string> flags;
    std::vector<std::string> options;  // options that take the next argument as their value
    std::size_t minPositional;
    std::size_t maxPositional;
    // Returns the exit status or throws. A thrown UsageError ends with the usage status, another
    // standard exception with troubleExit, and in both cases runCli prints the reason, so a run
    // function need not catch either of them for that.
    std::function<int(const Args&, std::ostream&)> run;
    std::string exits;  // what each exit status means
    // The exit status when the command cannot do its work (an exception).
    int troubleExit = kExitFailure;
};

// The workspace of a command whose first positional argument is a file when
// there are more than `others` of them.
std::unique_ptr<Workspace> workspaceFor(const Args& args, std::size_t others,
                                        Workspace::Load load = Workspace::Load::whole) {
    // `others` counts the positional arguments that are not the file. For cells it is 1, the
    // range: "cells a.hth 5" has two arguments and 2 > 1 loads a.hth, while "cells 5" has one and
    // falls through to a workspace without a file.
    if (args.positional.size() > others)
        return std::make_unique<Workspace>(args.positional.front(), nullptr, args.err, load);
    return std::make_unique<Workspace>();
}

// Walks the nodes in tree order and prints each as it comes, as a line or as a JSON object.
// Nothing is sorted or collected, so the depth printed with a node is what ties it to its parent
// before it.
int runTree(const Args& args, std::ostream& out) {
    const auto ws = workspaceFor(args, 0);
    const Configuration& cfg = ws->session.cfg;
    const bool all = args.has("--all");
    const bool ids = args.has("--ids");
    const bool json = args.has("--json");
    if (json) out << "[";
    bool first = true;
    for (int i : cfg.treeOrder()) {
        const bool visible = cfg.isVisible(i);
        // A hidden node is skipped before anything is printed for it and before `first` changes,
        // so skipped nodes leave no stray comma in the JSON array.
        if (!visible && !all) continue;
        const TNodeValue& r = cfg.nodeValues[i];
        const int depth = cfg.depthOf(i);
        const std::string content = contentText(cfg, i);
        if (json) {
            // The separator goes in front of an object rather than behind it, because it is not
            // known here whether another visible node follows.
            out << (first ? "\n  " : ",\n  ") << "{\"depth\":" << depth
                << ",\"caption\":" << jsonString(r.caption)
                << ",\"content\":" << jsonString(content) << ",\"index\":" << r.aindex
                << ",\"addr\":" << r.addr << ",\"kind\":" << r.kind
                << ",\"visible\":" << (visible ? "true" : "false") << "}";
        } else {
            // Texts from a file may hold control characters: escaped, so
            // that each node stays one line and nothing acts on the terminal.
            out << std::string(static_cast<std::size_t>(2 * depth), ' ') << printableText(r.caption)
                << '\t' << printableText(content);
            if (ids) out << '\t' << printableText(testColumnText(cfg, i));
            out << '\n';
        }
        first = false;
    }
    // If no node was printed, the bracket closes on the same line and the result is the valid
    // empty array [].
    if (json) out << (first ? "]\n" : "\n]\n");
    return kExitOk;
}

// Accepts one to six decimal digits and nothing else. The length check comes before std::stoi, so
// the conversion cannot overflow: the largest text let through is 999999. Signs and blanks are
// refused by the digit check, leading zeros are accepted. `whole` is only used to show the
// argument as it was typed.
int parseIndex(const std::string& s, const std::string& whole) {
    if (s.empty() || s.size() > 6 ||
        !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw UsageError("cells: '" + whole + "' is not a cell index or range FIRST-LAST");
    const int v = std::stoi(s);
    // The image has kImageSize cells counted from 0, so kImageSize itself is already outside. The
    // callers index the image without a further check and depend on this one.
    if (v >= kImageSize)
        throw UsageError("cells: index " + s + " is outside the image (0 to " +
                         std::to_string(kImageSize - 1) + ")");
    return v;
}

// Takes the range from the last positional argument, so it is found with or without a file in
// front. The range is checked completely before the file is loaded; a typing mistake is therefore
// reported even if the file cannot be read.
int runCells(const Args& args, std::ostream& out) {
    const std::string& range = args.positional.back();
    // "12-20" is split into "12" and "20". Without a dash substr() gets npos and returns the whole
    // text, and first and last are the same cell. "12-" and "-12" leave one side empty, and
    // "1-2-3" leaves "2-3" as the second part; parseIndex refuses all of these.
    const std::size_t dash = range.find('-');
    const int firstIndex = parseIndex(range.substr(0, dash), range);
    const int lastIndex =
        dash == std::string::npos ? firstIndex : parseIndex(range.substr(dash + 1), range);
    if (lastIndex < firstIndex)
        throw UsageError("cells: range " + range + " ends before it starts");
    // A damaged file can still be inspected here: that is how the fault is found.
    const auto ws = workspaceFor(args, 1, Workspace::Load::inspect);
    // A reference into the workspace, which is why `ws` has to live until the last cell is
    // printed.
    const auto& img = ws->session.cfg.cfgImage;
    if (args.has("--json")) {
        out << "{";
        // The index is written in quotes because the keys of a JSON object have to be strings; the
        // values are plain numbers.
        for (int i = firstIndex; i <= lastIndex; ++i)
            out << (i == firstIndex ? "" : ",") << "\"" << i
                << "\":" << img[static_cast<std::size_t>(i)];
        out << "}\n";
    } else {
        for (int i = firstIndex; i <= lastIndex; ++i)
            out << i << ' ' << img[static_cast<std::size_t>(i)] << '\n';
    }
    return kExitOk;
}

// Writes `content` to `file` as every file of the tool is written; throws
// the reason when it cannot be written, reports what was not kept.
void writeOutputFile(const std::string& file, const std::string& content, const Args& args) {
    // The result distinguishes two cases: an error means that the file could not be written and
    // becomes an exception, while a warning only goes to stderr and leaves the exit status alone.
    const FileWriteResult r = writeFileSafely(file, content);
    if (!r.error.empty()) throw std::runtime_error(r.error);
    if (!r.warning.empty() && args.err)
        *args.err << "zr80ctl: " << printableText(r.warning) << "\n";
}

// A firmware file loaded as "load file firmware" loads it; throws why not.
firmware::HhxLoad loadedHhx(const std::string& path) {
    // The load reports a fault in its result. Turning it into an exception here lets callers use
    // the image without a check of their own, and leaves the failure line and the exit status to
    // runCli.
    firmware::HhxLoad load = readFirmwareFile(path);
    if (!load.ok())
        // A file that cannot be read is named by the reason already; the
        // reason of a fault in it names its line.
        throw std::runtime_error(
            load.fault == firmware::HhxFault::unreadable ? load.detail : path + ": " + load.detail);
    return load;
}

// Prints one entry per device and then the values that belong to the system as a whole. Bytes
// sent, air time and cycle are computed here from the configuration; data bytes and slot length
// are read from its tables.
int runTiming(const Args& args, std::ostream& out) {
    const auto ws = workspaceFor(args, 0);
    Session& s = ws->session;
    // Has to run before the first figure is read: everything below, and the picture, shows the
    // configuration as this call leaves it.
    s.files.updateSlotTreeData();
    const Configuration& cfg = s.cfg;
    // The picture is written before anything goes to standard output. If the file cannot be
    // written, the exception leaves no half JSON object behind.
    if (const std::string* svg = args.option("--svg"))
        writeOutputFile(*svg, slotPlanSvg(layoutSlotPlan(s.commissioning().timedPlan())), args);
    const bool json = args.has("--json");
    if (json) out << "{\"devices\":[";
    for (int d = 0; d < cfg.anzahlGeraete; ++d) {
        // The air time follows from the bytes sent, not from the data bytes, so the count has to
        // be worked out first and is handed to calcHFdauer.
        const int n = bytesSent(cfg, d);
        const std::int32_t air = calcHFdauer(cfg, n);
        const std::string& caption =
            cfg.nodeValues[static_cast<std::size_t>(deviceBase(d))].caption;
        if (json) {
            out << (d ? "," : "") << "{\"index\":" << d << ",\"caption\":" << jsonString(caption)
                << ",\"dataBytes\":" << cfg.pattern[d][kPatternDataBytes] << ",\"bytesSent\":" << n
                << ",\"airTimeMs\":" << air << ",\"slotMs\":" << cfg.timeslot[d] << "}";
        } else {
            out << "device " << d << " " << printableText(caption) << ": data bytes "
                << cfg.pattern[d][kPatternDataBytes] << ", bytes sent " << n << ", air time " << air
                << " ms, slot " << cfg.timeslot[d] << " ms\n";
        }
    }
    // From here on the values exist once per system, which is why they are read after the device
    // loop and, in JSON, stand beside the array "devices" rather than in it.
    const std::int32_t cycleMs = cfg.nodeValues[kNodeFunkzyklusDauer].value;
    const std::int32_t offset = cfg.nodeValues[kNodeOffsetTimeslot].value;
    const std::int32_t cycle = cycle100ms(cfg);
    const std::int32_t failSafe = cfg.cfgImage[kAddrFailSafeCode];
    if (json) {
        out << "],\"cycleMs\":" << cycleMs << ",\"offsetTimeslot\":" << offset
            << ",\"cycle100ms\":" << cycle << ",\"failSafeCode\":" << failSafe << "}\n";
    } else {
        out << "Funkzyklus-Dauer " << cycleMs << " ms\nF_offsetTimeslot " << offset << "\ncycle "
            << cycle << " x 100 ms\nfail-safe code " << failSafe << "\n";
    }
    return kExitOk;
}

// Brings the file and the record beside it together and prints a row per device. The state of a
// device has no influence on the exit status: the command succeeds as soon as both could be read,
// also when devices are still open.
int runCommission(const Args& args, std::ostream& out) {
    const std::string& file = args.positional.front();
    // Declared outside the try block because the rows below still need the configuration after the
    // loading is done.
    std::unique_ptr<Workspace> ws;
    std::string error;
    std::optional<CommissionRecord> record;
    // Trouble arrives in two ways: loading throws, while readCommissionRecord returns no record
    // and fills `error`. Catching the first kind here brings both to the one check of `record`
    // below, before any output was made.
    try {
        ws = workspaceFor(args, 0);
        record = readCommissionRecord(file, error);
    } catch (const std::exception& e) {
        error = e.what();
    }
    // A file or record that cannot be read is trouble, not "offen".
    if (!record) return fail(args, error, kTrouble);
    const bool json = args.has("--json");
    if (json) out << "{\"devices\": [";
    bool first = true;
    for (const CommissionRow& row : commissionRows(*record, ws->session.cfg)) {
        const char* state = commissionStateText(row.state);
        // An empty text stands for a value that is not known. It becomes the bare word null in
        // JSON, not a quoted one, and "-" in a text line, so that the columns stay in place
        // between the tabs.
        const auto text = [json](const std::string& s) {
            if (json) return s.empty() ? std::string("null") : jsonString(s);
            return s.empty() ? std::string("-") : printableText(s);
        };
        if (json) {
            out << (first ? "" : ", ") << "{\"device\": " << jsonString(row.name)
                << ", \"state\": " << jsonString(state)
                << ", \"writtenAt\": " << text(row.writtenAt)
                << ", \"firmware\": " << text(row.firmware) << "}";
        } else {
            out << printableText(row.name) << "\t" << state << "\t" << text(row.writtenAt) << "\t"
                << text(row.firmware) << "\n";
        }
        first = false;
    }
    if (json) out << "]}\n";
    return kExitOk;
}

// Prints the findings in the order in which the session gives them. In text form the findings go
// to standard output and the counts to stderr, so a pipe gets findings only; in JSON both are in
// the one object.
int runCheck(const Args& args, std::ostream& out) {
    const auto ws = workspaceFor(args, 0);
    // A copy of the list, so it does not depend on how long the object that commissioning()
    // returns stays alive.
    const std::vector<Finding> findings = ws->session.commissioning().findings;
    const FindingCounts counts = countFindings(findings);
    if (args.has("--json")) {
        out << "{\"findings\":[";
        bool first = true;
        for (const Finding& f : findings) {
            out << (first ? "\n  " : ",\n  ")
                << "{\"severity\":" << jsonString(severityText(f.severity))
                << ",\"rule\":" << jsonString(f.rule) << ",\"node\":" << f.node
                << ",\"path\":" << jsonString(f.path) << ",\"text\":" << jsonString(f.text) << "}";
            first = false;
        }
        out << (first ? "" : "\n") << "],\"counts\":{\"Fehler\":" << counts.fehler
            << ",\"Warnung\":" << counts.warnung << ",\"Hinweis\":" << counts.hinweis << "}}\n";
    } else {
        for (const Finding& f : findings)
            out << findingLine(f) << "\n";
        if (args.err)
            *args.err << "zr80ctl check: " << counts.fehler << " Fehler, " << counts.warnung
                      << (counts.warnung == 1 ? " Warnung, " : " Warnungen, ") << counts.hinweis
                      << (counts.hinweis == 1 ? " Hinweis\n" : " Hinweise\n");
    }
    // Warnings and hints do not change the status. The failure status is an answer here, not
    // trouble: runCli recognises that by the row's troubleExit being kTrouble and adds no failure
    // line.
    return counts.fehler == 0 ? kExitOk : kExitFailure;
}

// Gives the cells as a JSON array, [] for an empty list. diffJson uses it for the derived and the
// other cells, nodesJson for the cells of each node.
std::string cellsJson(const std::vector<CellDiff>& cells) {
    std::string out = "[";
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const CellDiff& c = cells[k];
        // The explicit std::string is needed: the comma expression and the literal after it are
        // both plain character pointers, which cannot be added to each other.
        out += (k ? "," : "") + std::string("{\"address\":") + std::to_string(c.address) +
               ",\"name\":" + jsonString(c.name) + ",\"before\":" + std::to_string(c.before) +
               ",\"after\":" + std::to_string(c.after) + "}";
    }
    return out + "]";
}

// The node objects, one a line, in brackets.
std::string nodesJson(const std::vector<NodeDiff>& nodes) {
    std::string out = "[";
    bool first = true;
    for (const NodeDiff& n : nodes) {
        // Kinds other than added and removed are called "changed", so a new kind would also appear
        // under that name until it gets a branch here.
        const char* kind = n.kind == NodeDiff::Kind::added     ? "added"
                           : n.kind == NodeDiff::Kind::removed ? "removed"
                                                               : "changed";
        out += (first ? "\n  " : ",\n  ") + std::string("{\"kind\":\"") + kind +
               "\",\"node\":" + std::to_string(n.node) + ",\"path\":" + jsonString(n.path) +
               ",\"before\":" + jsonString(n.before) + ",\"after\":" + jsonString(n.after) +
               ",\"cells\":" + cellsJson(n.cells) + "}";
        first = false;
    }
    // With no node the brackets close directly to []; otherwise the closing bracket stands on a
    // line of its own.
    return out + (first ? "" : "\n") + "]";
}

// Builds the whole object as text before any of it is printed. "equal" comes from the same
// diff.equal() that decides runDiff's exit status, so the two cannot contradict each other;
// "stamped" has the same form as "nodes".
std::string diffJson(const ConfigDiff& diff) {
    std::string out = std::string("{\"equal\":") + (diff.equal() ? "true" : "false") +
                      ",\"nodes\":" + nodesJson(diff.nodes) +
                      ",\"derivedCells\":" + cellsJson(diff.derivedCells) +
                      ",\"otherCells\":" + cellsJson(diff.otherCells) + ",\"header\":[";
    for (std::size_t k = 0; k < diff.header.size(); ++k) {
        const HeaderDiff& h = diff.header[k];
        out += (k ? "," : "") + std::string("{\"what\":") + jsonString(h.what) +
               ",\"before\":" + jsonString(h.before) + ",\"after\":" + jsonString(h.after) + "}";
    }
    return out + "],\"stamped\":" + nodesJson(diff.stamped) + "}\n";
}

// Loads both files fully before comparing. A file that cannot be loaded throws, and because the
// row of diff has kTrouble as its troubleExit, that ends with 2 and is not mistaken for the answer
// "different".
int runDiff(const Args& args, std::ostream& out) {
    const std::string& fileA = args.positional[0];
    const std::string& fileB = args.positional[1];
    const Workspace a(fileA, nullptr, args.err);
    const Workspace b(fileB, nullptr, args.err);
    ConfigDiff diff = diffConfigurations(a.session.cfg, b.session.cfg);
    // The header is not part of the image: read from the files themselves.
    std::string textA, textB, error;
    // The second file is read only if the first could be, so `error` holds the reason of the file
    // that failed first.
    if (!readWholeFile(fileA, textA, error) || !readWholeFile(fileB, textB, error))
        throw std::runtime_error(error);
    // Has to be set before the output below, since both the text and the JSON form include the
    // header lines.
    diff.header = diffHthHeaders(textA, textB);
    out << (args.has("--json") ? diffJson(diff) : diffText(diff));
    return diff.equal() ? kExitOk : kExitFailure;
}

// The page is built completely in memory first. A failure while it is built therefore leaves an
// existing output file untouched and standard output empty.
int runReport(const Args& args, std::ostream& out) {
    const auto ws = workspaceFor(args, 0);
    const Configuration& cfg = ws->session.cfg;
    const std::string html =
        commissioningReport(cfg, ws->session.commissioning(), ws->session.reportInfo());
    if (const std::string* file = args.option("-o"))
        writeOutputFile(*file, html, args);
    else
        out << html;
    return kExitOk;
}

// Needs no output stream, since the result is the file alone. newFile() is called on a workspace
// without a file, and saveAs reports on stderr through the stream it is given.
int runNew(const Args& args, std::ostream&) {
    Workspace ws;
    ws.session.newFile();
    ws.saveAs(args.positional.front(), args.err);
    return kExitOk;
}

// Works in three stages: parse all the actions, load and apply them in order, then save. A bad
// action text is found in the first stage. An action that fails later, for instance by naming an
// unknown node, leaves through the exception before saveAs, so no output file is written.
int runEdit(const Args& args, std::ostream& out) {
    try {
        // A mistake in any action stops before the file is even read.
        std::vector<EditAction> actions;
        // Starts at 1 because argument 0 is the input file. The table row asks for at least two
        // positional arguments, so there is at least one action.
        for (std::size_t k = 1; k < args.positional.size(); ++k)
            actions.push_back(parseEditAction(args.positional[k]));
        Workspace ws(args.positional.front(), nullptr, args.err);
        // The log is printed only while the actions run. It is connected after the file is loaded
        // and taken off again before saving, so neither loading nor saving adds log lines to the
        // output.
        ws.ports.printLogTo(&out);
        for (const EditAction& a : actions)
            applyEditAction(ws.session, a);
        ws.ports.printLogTo(nullptr);
        if (const std::string* file = args.option("-o")) ws.saveAs(*file, args.err);
    } catch (const UsageError& e) {
        // runCli prints a usage error as it stands behind the program name, so the text has to
        // name the command itself. Other exceptions are not caught here; they get the command's
        // name from fail().
        throw UsageError(std::string("edit: ") + e.what());
    }
    return kExitOk;
}

// The reports of this run are kept in the state folder too, for a support
// bundle; when they cannot be, that is said once and the run goes on.
void keepTraces(setup::DeviceSetup& setup, std::ostream& err) {
    // The callback keeps a reference to `err`, so the stream must live at least as long as the
    // setup that may still call it. In this program that is the stream of runCli, which outlives
    // the run.
    setup.keepTraces(stateDirectoryFromEnvironment(), [&err](const std::string& why) {
        err << "zr80ctl: die Übertragungen werden nicht aufbewahrt: " << printableText(why) << '\n';
    });
}

// The bus of the command's device options, its warnings on stderr. An
// emulated device whose stored state is refused ends the command before it
// begins (exit 1): it would work on another device than the one kept, and
// could keep nothing of what it did.
setup::DeviceSetup deviceSetupFor(const Args& args) {
    // Warnings are collected by makeDeviceSetup and printed before the refusal is looked at, so
    // they are seen even if the command ends right here. The exception reaches runCli, which
    // prints it as the reason of the failure.
    std::vector<std::string> warnings;
    setup::DeviceSetup setup = setup::makeDeviceSetup(args.device, warnings);
    for (const std::string& w : warnings)
        *args.err << "zr80ctl: " << printableText(w) << '\n';
    if (!setup.stateRefusal.empty())
        throw std::runtime_error(setup.stateRefusal + "; nichts wurde verändert");
    return setup;
}

// Looks for the device, asks it once for its data and prints them. The bus is owned by `setup`,
// and the session gets a plain pointer to it, so `setup` has to be declared first in order to be
// destroyed last.
int runDevice(const Args& args, std::ostream& out) {
    setup::DeviceSetup setup = deviceSetupFor(args);
    keepTraces(setup, *args.err);
    SystemClock clock;
    CliPorts ports(clock);
    Session session(ports, ports, clock, setup.bus.get());
    session.startUp();
    // The log goes to stderr in this command, so that standard output holds nothing but the answer
    // and stays valid JSON with --json.
    ports.printLogTo(args.err);
    setup::attachTrace(setup, session, [&args](const std::string& why) {
        *args.err << "zr80ctl: " << printableText(why) << '\n';
    });
    const bool json = args.has("--json");
    // With --json an object is printed even when nothing was found, so a caller can always parse
    // the output. The key "busy" is added only if another program holds the device, which is told
    // by a busy message that is not empty.
    if (!session.findDevice()) {
        const std::string& busy = session.busyMessage();
        if (json) out << "{\"found\":false" << (busy.empty() ? "" : ",\"busy\":true") << "}\n";
        return fail(args, busy.empty() ? "no device found" : busy);
    }
    const DeviceInfo d = session.deviceInfo();
    // A device can be found without giving a valid answer. JSON then still lists the fields, with
    // "answered" false; the text form stops after the path and the note on an emulated device,
    // because the lines that follow describe the answer.
    const bool valid = d.answered;
    const bool bootloader = d.bootLoader;
    const std::vector<std::string>& hint = d.hint;
    if (json) {
        out << "{\"found\":true,\"answered\":" << (valid ? "true" : "false")
            << ",\"path\":" << jsonString(d.path) << ",\"kind\":" << d.kind << ",\"mode\":\""
            << (bootloader ? "bootloader" : "application") << "\""
            << ",\"version\":" << jsonString(d.version) << ",\"minPC\":" << jsonString(d.minPc)
            << ",\"USBname\":" << jsonString(d.usbName)
            << ",\"versionsOk\":" << (d.versionsOk ? "true" : "false")
            << ",\"emulated\":" << (d.emulated ? "true" : "false") << ",\"hint\":[";
        for (std::size_t k = 0; k < hint.size(); ++k)
            out << (k ? "," : "") << jsonString(hint[k]);
        out << "]}\n";
    } else {
        out << "path: " << d.path << "\n";
        if (d.emulated) out << "device: emuliert\n";
        if (!valid) return fail(args, "the device did not answer");
        out << "kind: " << d.kind << "\nmode: " << (bootloader ? "bootloader" : "application")
            << "\n"
            << (bootloader ? "boot-loader version: " : "firmware version: ") << d.version
            << "\nminimum PC version: " << d.minPc << "\nUSBname: " << printableText(d.usbName)
            << "\nversions: " << (d.versionsOk ? "ok" : "not ok") << "\n";
        for (const std::string& l : hint)
            out << "hint: " << l << "\n";
    }
    return valid ? kExitOk : fail(args, "the device did not answer");
}

// Unlike runDevice it does not search by itself: checkConnection() does the whole examination and
// returns a list of findings, which is printed as it is.
int runDoctor(const Args& args, std::ostream& out) {
    setup::DeviceSetup setup = deviceSetupFor(args);
    SystemClock clock;
    CliPorts ports(clock);
    Session session(ports, ports, clock, setup.bus.get());
    session.startUp();
    setup::attachTrace(setup, session, [&args](const std::string& why) {
        *args.err << "zr80ctl: " << printableText(why) << '\n';
    });
    // The search's own log lines say what the findings say: kept off the
    // terminal, so that the report stands alone.
    const ConnectionReport report = session.checkConnection();
    if (args.has("--json")) {
        out << "{\"answered\":" << (report.answered ? "true" : "false") << ",\"findings\":[";
        for (std::size_t k = 0; k < report.findings.size(); ++k) {
            const ConnectionFinding& f = report.findings[k];
            out << (k ? "," : "") << "\n  {\"check\":" << jsonString(f.check) << ",\"status\":\""
                << statusName(f.status) << "\",\"text\":" << jsonString(f.text)
                << ",\"fix\":" << (f.fix ? jsonString(*f.fix) : "null") << "}";
        }
        out << "\n]}\n";
    } else {
        out << formatConnectionReport(report);
    }
    // Only the answer of the device decides the status. A finding with the status "problem" does
    // not make the command fail as long as the device answered.
    return report.answered ? kExitOk
                           : fail(args, "the device did not answer (the findings say why)");
}

// Prints the constant unchanged and adds nothing, so the output can be piped straight into a rule
// file.
int runUdevRule(const Args&, std::ostream& out) {
    out << kShippedUdevRule;
    return kExitOk;
}

// The device options' bus, its trace and the warnings about them, and the
// stop signals for as long as a command works on the device.
struct DeviceLink {
    // Members are built in this order whatever the constructor's list says: first the setup, which
    // may throw, then the stop signals. On the way out the signals go first and the bus last. A
    // command must declare its DeviceLink before its workspace, since the session there uses the
    // bus owned here.
    setup::DeviceSetup setup;
    StopSignals signals;
    // Refers to the caller's Args, which must outlive this object; finish() and notFound() need
    // the command's name and the error stream from it.
    const Args& args;
    std::ostream& err;
    // The traces are switched on as soon as the setup exists and before a session is attached, so
    // the first exchange of a session is already covered.
    explicit DeviceLink(const Args& a) : setup(deviceSetupFor(a)), args(a), err(*a.err) {
        keepTraces(setup, err);
    }
    // Ties the session to this object. Both callbacks hold `this`, so the link must stay at its
    // place and outlive the session's use of them.
    void attach(Session& s) {
        setup::attachTrace(setup, s, [this](const std::string& why) {
            err << "zr80ctl: " << printableText(why) << '\n';
        });
        // Hands over the number of signals so far, not just yes or no. That lets the session treat
        // a second Ctrl+C differently from the first, as a write does that finishes after one
        // signal and stops after two.
        s.setStopRequests([this] { return signals.count(); });
    }
    // The device was not found, or another program holds it: one line.
    int notFound(Session& s) {
        return fail(args, s.busyMessage().empty() ? "no device found" : s.busyMessage());
    }
    // After a stop signal: one line with the state the device is left in,
    // and the signal's exit code; otherwise `rc`, and on a failure one line
    // with why (`failure`) and the state.
    int finish(const std::string& state, int rc, const std::string& failure = {}) {
        if (signals.count() > 0)
            return fail(args, std::string("abgebrochen (") + signals.name() + "): " + state,
                        signals.exitCode());
        if (rc == kExitOk || args.reasonTold()) return rc;
        return fail(args, "fehlgeschlagen (" + failure + "): " + state, rc);
    }
};

// Why a transfer did not succeed, in the words of the stop line.
std::string failureText(device::TransferResult r) {
    // Results without a sentence of their own share the one at the end, so a newly added result
    // still gives a readable line. Because of that default branch a compiler will not point out a
    // missing case.
    switch (r) {
        case device::TransferResult::verifyFailed:
            return "Rücklesen ungleich";
        case device::TransferResult::stopped:
            return "das Gerät antwortet nicht mehr";
        case device::TransferResult::cancelled:
            return "nicht bestätigt";
        case device::TransferResult::refused:
            return "abgelehnt, das Protokoll sagt warum";
        case device::TransferResult::interrupted:
            return "unterbrochen";
        case device::TransferResult::applicationMissing:
            return "die Anwendung hat sich nicht gemeldet";
        default:
            return "nicht ausgeführt";
    }
}

// Device N of the system for USB: --device N, default the Master. "auto"
// (write, and read with a system) is left to the command.
void chooseDevice(const Args& args, Session& s, const std::string& command) {
    // Sets the device for the session from the option, with 0 as the default. The configuration
    // must be loaded already, because the number is checked against its device count: with four
    // devices 0 to 3 are accepted and 4 is a usage error. For "auto" device 0 is set for the time
    // being, and the caller settles the real one later.
    int n = 0;
    if (const std::string* d = args.option("--device"); d && *d != "auto") {
        std::int32_t v = 0;
        if (!tryStrToInt(*d, v) || v < 0 || v >= s.cfg.anzahlGeraete)
            throw UsageError(command + ": --device takes a device of the system, 0 to " +
                             std::to_string(s.cfg.anzahlGeraete - 1) + ", not '" + *d + "'");
        n = v;
    }
    s.chooseUsbDevice(n);
}

// The firmware tab's lines on the command line and, when stderr is a
// terminal, where the running sequence stands as one line there: drawn anew
// in place, cleared before anything else is printed and at the sequence's
// end, so that only the log's lines stay. How an update ended comes with
// the log.
class PrintingTransferWindow : public NullTransferWindow {
  public:
    // `progress_` stays null unless stderr is a terminal. That one pointer switches all the
    // drawing off, so redirected output contains no carriage returns or half lines.
    PrintingTransferWindow(std::ostream& out, const Args& args)
        : out_(out), progress_(args.errIsTerminal ? args.err : nullptr) {}
    // Removes a progress line that is still there when the command leaves early, by a return or an
    // exception, so the shell prompt or the failure line does not end up behind it.
    ~PrintingTransferWindow() override { clearProgress(); }
    // attach() hands the address of this object to the session and to the ports; a copy would not
    // be the object they call.
    PrintingTransferWindow(const PrintingTransferWindow&) = delete;
    PrintingTransferWindow& operator=(const PrintingTransferWindow&) = delete;

    // Shows the sequences of the workspace's session; its log lines push
    // the progress line out of their way.
    void attach(Workspace& ws) {
        // The session keeps a plain pointer to the window and the ports keep a callback with
        // `this`. The window must therefore be declared before the workspace, as the commands
        // below do.
        ws.session.setTransferWindow(this);
        ws.ports.beforeEachLine([this] { clearProgress(); });
    }
    void addFirmwareLine(const std::string& line) override {
        // The log and the progress line may share one terminal although they are different
        // streams, so the progress line has to go before the text is written.
        clearProgress();
        out_ << printableText(line) << "\n";
    }
    void showFigures(const TransferFigures& figures) override {
        if (!progress_) return;
        const std::string text = transferFiguresText(figures);
        // An unchanged text is not drawn again, so many reports with the same figures cause no
        // output and no flicker.
        if (text == shown_) return;
        // Going back to the start of the line does not erase it. If 30 columns were shown and the
        // new text has 27, three blanks are added to cover the rest of the old one.
        const std::size_t before = columns(shown_);
        *progress_ << '\r' << text;
        // A shorter line covers the rest of the longer one before it.
        if (columns(text) < before) *progress_ << std::string(before - columns(text), ' ');
        *progress_ << std::flush;
        shown_ = text;
    }
    void close() override { clearProgress(); }
    void clearProgress() {
        // Does nothing when no line is shown, so it can be called before every output at no cost.
        // Otherwise it covers the line with as many blanks as it has columns and returns to the
        // start. The final carriage return also makes LineWatch forget the blanks, so a following
        // failure line is recognised by its start.
        if (!progress_ || shown_.empty()) return;
        *progress_ << '\r' << std::string(columns(shown_), ' ') << '\r' << std::flush;
        shown_.clear();
    }

  private:
    // Terminal columns of a UTF-8 text: one per character.
    static std::size_t columns(const std::string& text) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. "für" has four
        // bytes but gives 3. With the byte count the line would be covered too widely and could
        // wrap at the edge of the terminal.
        return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    }

    std::ostream& out_;
    // Null when stderr is no terminal; every use has to check it first.
    std::ostream* progress_;
    std::string shown_;  // the progress line on the terminal; empty: none
};

// Sorts out the options first, then looks for the device, reads it and saves only after a complete
// read. The early returns all lie before saveAs, so a refused, failed or stopped read leaves the
// output file as it was.
int runRead(const Args& args, std::ostream& out) {
    DeviceLink link(args);
    PrintingTransferWindow window(out, args);  // outlives the session that uses it
    const std::string* from = args.option("--from");
    auto ws = from ? std::make_unique<Workspace>(*from, link.setup.bus.get())
                   : std::make_unique<Workspace>(link.setup.bus.get());
    Session& s = ws->session;
    // With a system the device's own device number decides (auto), unless
    // --device names one; without a system there is nothing to tell it by.
    const std::string* device = args.option("--device");
    // With --from and no --device, or with "--device auto", the device's own number decides.
    // "--from a.hth --device 2" fixes device 2, and without --from the result is false in every
    // case, since there is no system to compare with.
    const bool automatic = from && (!device || *device == "auto");
    if (device && *device == "auto" && !from)
        throw UsageError(
            "read: --device auto needs --from IN.hth, the system the device is "
            "told by");
    if (automatic && args.has("--change-role"))
        throw UsageError("read: --change-role takes the device that --device N names");
    // Runs after the option checks and needs the loaded system. In the automatic case it sets
    // device 0 for now; readPlacementOn below is told that the placement is automatic.
    chooseDevice(args, s, "read");
    link.attach(s);
    window.attach(*ws);
    ws->ports.printLogTo(&out);
    ws->ports.acceptDamagedRead(args.has("--accept-damaged"));
    // The last argument allows the read to go into a device slot other than the one the device
    // names. It is true without --from, because a new system has nothing to contradict, and
    // otherwise only with --change-role.
    ws->ports.readPlacementOn(args.err, automatic, !from || args.has("--change-role"));
    const std::string untouched = "am Gerät wurde nichts verändert, es wurde nichts gespeichert";
    if (!s.findDevice()) return link.notFound(s);
    const device::TransferResult r = s.readFromDevice();
    if (r != device::TransferResult::success) {
        // A refused damaged read gets its own line because there is an option that accepts it. If
        // a stop signal came as well, the general ending is used, so the exit code is that of the
        // signal.
        if (s.damagedReadRefused() && link.signals.count() == 0)
            return fail(args,
                        "die gelesenen Daten sind beschädigt und wurden nicht übernommen; "
                        "--accept-damaged übernimmt sie trotzdem");
        return link.finish(untouched, kExitFailure, failureText(r));
    }
    // A stop that came after the read: OUT.hth stays as it was.
    if (link.signals.count() > 0) return link.finish(untouched, kExitFailure);
    // The log is taken off before saving, so standard output ends with the lines of the read.
    ws->ports.printLogTo(nullptr);
    ws->saveAs(args.positional.front(), args.err);
    return link.finish("die Konfiguration wurde gelesen und gespeichert", kExitOk);
}

// Sets up the questions and permissions on the ports before writeToDevice(), because the session
// asks the ports for them while the write runs. Wrong options and an unreadable file end the
// command before the device is looked for.
int runWrite(const Args& args, std::ostream& out) {
    DeviceLink link(args);
    PrintingTransferWindow window(out, args);  // outlives the session that uses it
    Workspace ws(args.positional.front(), link.setup.bus.get());
    Session& s = ws.session;
    chooseDevice(args, s, "write");
    link.attach(s);
    window.attach(ws);
    ws.ports.printLogTo(&out);
    // Without --yes the question goes to the terminal. --yes covers this question only: check
    // findings and a change of role have their own switches in the two lines below.
    if (!args.has("--yes")) ws.ports.askOnTerminal(args.err);
    ws.ports.checkFindingsOn(args.err, args.has("--ignore-check"));
    ws.ports.roleChangeOn(args.err, args.has("--change-role"));
    if (!s.findDevice()) return link.notFound(s);
    // The automatic choice needs the answer of the plugged-in device, so it can only be made after
    // findDevice(). Until here the session was set to device 0.
    if (const std::string* d = args.option("--device"); d && *d == "auto") {
        // The device of the file that the plugged-in device already is.
        const std::optional<HeldDevice> plugged = s.pluggedDevice();
        // Stays empty both when nothing could be read from the device and when what was read names
        // no device. The two cases are treated alike below.
        const std::optional<DeviceIdentity> holds =
            plugged ? plugged->identity : std::optional<DeviceIdentity>();
        // Device 0 stands for the whole file here: only the system part is compared through
        // sameSystem, and the device number of this identity is not used.
        const DeviceIdentity file = identityOf(s.cfg, 0);
        // Stays empty if the device can be matched. The tests below go from the least known to the
        // most: after the one for a missing identity the later ones may use `holds` without a
        // check. A device that counts as erased still passes if its identity is intact, say this
        // system and device 2 of 4; it is then written as device 2 again.
        std::string why;
        if (plugged && plugged->countsAsErased() &&
            !(holds && sameSystem(*holds, file) && holds->device < s.cfg.anzahlGeraete))
            why =
                "das Gerät ist unvollständig beschrieben, welches Gerät der Datei es war, lässt "
                "sich nicht mehr erkennen; --device N schreibt es als Gerät N";
        else if (!holds)
            why =
                "das Gerät enthält keine Konfiguration, die sich einem Gerät der Datei zuordnen "
                "lässt";
        else if (!sameSystem(*holds, file))
            why = "das Gerät enthält " + holds->described() + ", nicht die Anlage der Datei";
        else if (holds->device >= s.cfg.anzahlGeraete)
            why = "das Gerät ist " + deviceNumberCaption(holds->device) +
                  ", das es in der Datei nicht gibt";
        if (!why.empty()) {
            // If a stop signal arrived during the query, the missing answer may be its effect, so
            // the stop is reported and not the reason found above.
            if (link.signals.count() > 0)
                return link.finish("am Gerät wurde nichts verändert", kExitFailure);
            return fail(args, "--device auto: " + why);
        }
        // `holds` is certainly set here, since a missing identity has filled `why` and returned
        // above. The call replaces the default chosen by chooseDevice.
        s.chooseUsbDevice(holds->device);
    }
    // What the device holds is kept and compared first; without --yes the
    // operator sees the comparison before the write's question.
    if (args.has("--diff") || !args.has("--yes")) ws.ports.showComparisonOn(&out);
    // Must be set before the write starts, because the present content of the device is kept there
    // before anything is erased.
    s.setBackupDirectory(backupDirectoryFromEnvironment());
    const device::TransferResult r = s.writeToDevice();
    switch (r) {
        case device::TransferResult::success:
            return link.finish(
                "das Schreiben lief zu Ende, das Gerät ist vollständig beschrieben und geprüft",
                kExitOk);
        // These three results can occur before or after the first erase, so the result alone does
        // not tell what state the device is in. lastWriteErased() decides between "unchanged" and
        // "incomplete, write again".
        case device::TransferResult::interrupted:
        case device::TransferResult::stopped:
        case device::TransferResult::verifyFailed:
            // Stopped before the first erase (in the read before it, say):
            // the device is as it was.
            if (s.lastWriteErased())
                return link.finish(
                    "die Konfiguration im Gerät ist unvollständig oder nicht geprüft - bitte "
                    "erneut schreiben",
                    kExitFailure, failureText(r));
            return link.finish("am Gerät wurde nichts verändert", kExitFailure, failureText(r));
        // The results left over, such as cancelled and refused, are reported with the device
        // unchanged.
        default:
            return link.finish("am Gerät wurde nichts verändert", kExitFailure, failureText(r));
    }
}

// Exit status of update when the firmware was written and read back equal
// but the application did not report afterwards.
constexpr int kExitNoApplication = 3;

// Checks the firmware file before it looks for the device, then runs the update and translates the
// outcome in the order of its stages: agreed, switched to the boot loader, result. Each stage is
// tested only when the one before was reached, because the later fields describe what happened
// after it.
int runUpdate(const Args& args, std::ostream& out) {
    DeviceLink link(args);
    PrintingTransferWindow window(out, args);  // outlives the session that uses it
    // Needs no configuration file: the workspace gets only the bus.
    Workspace ws(link.setup.bus.get());
    Session& s = ws.session;
    link.attach(s);
    window.attach(ws);
    ws.ports.printLogTo(&out);
    FirmwareCommands& firmware = s.firmware();
    // The callback refers to `out` and `window`, both of which are declared before the workspace
    // or come from the caller, so they outlive the firmware object that calls it. Like the log it
    // clears the progress line before it prints.
    firmware.setPane([&out, &window](const std::string& line) {
        window.clearProgress();
        out << printableText(line) << "\n";
    });
    const std::string& file = args.positional.front();
    if (!firmware.loadHhxFile(file)) return fail(args, firmware.loadError());
    // A file can load without a fault and still contain nothing to write. It is turned away here,
    // before the device is touched.
    if (!firmware.readyToWrite())
        return fail(args, file + ": the firmware file holds no data lines");
    if (!s.findDevice()) return link.notFound(s);
    if (!args.has("--yes")) ws.ports.askOnTerminal(args.err);
    // Set on its own and independent of --yes, so a script that agrees to everything still does
    // not put older firmware onto a device by accident.
    ws.ports.allowDowngrade(args.has("--allow-downgrade"));
    s.setBackupDirectory(backupDirectoryFromEnvironment());
    const FirmwareUpdateRun run = s.updateFirmware();
    // Nothing sent: a device found in its boot loader is still there.
    const std::string untouched = s.deviceLeftInBootLoader()
                                      ? "am Gerät wurde nichts verändert, es ist weiter im "
                                        "Bootloader - bitte das Update erneut ausführen"
                                      : "am Gerät wurde nichts verändert";
    if (!run.agreed) {
        // The refusal of a downgrade names the option that lifts it. After a stop signal the
        // general ending is used instead, so the exit code is that of the signal.
        if (firmware.downgradeRefused() && link.signals.count() == 0)
            return fail(args, firmware.downgradeReason() + "; --allow-downgrade erlaubt das");
        return link.finish(untouched, kExitFailure,
                           "nicht bestätigt oder abgelehnt, das Protokoll sagt warum");
    }
    // Stopped before the switch to the boot loader.
    if (!run.switched) return link.finish(untouched, kExitFailure, failureText(run.result));
    // From here on the device has been switched to its boot loader, so no branch may claim that
    // nothing has changed.
    switch (run.result) {
        case device::TransferResult::success:
            return link.finish("das Update lief zu Ende, das Gerät arbeitet mit der neuen Firmware",
                               kExitOk);
        // Kept apart from the other failures because the firmware is in place and verified. The
        // separate exit status tells a script that plugging the device in again is what is left to
        // do, not another update.
        case device::TransferResult::applicationMissing:
            return link.finish(
                "die Firmware ist geschrieben und geprüft - Gerät aus- und wieder einstecken",
                kExitNoApplication, failureText(run.result));
        // bootLoaderLeft tells whether it is known that the device is still in its boot loader. If
        // not, the message says only that it may be; the advice is the same in both cases.
        default:
            return link.finish(run.bootLoaderLeft
                                   ? "das Gerät ist im Bootloader - bitte das Update erneut "
                                     "ausführen"
                                   : "das Gerät ist möglicherweise im Bootloader - bitte das "
                                     "Update erneut ausführen",
                               kExitFailure, failureText(run.result));
    }
}

// What zr80ctl knows of the connection for a support bundle: the device
// found with the device options and what it told. This is where the report
// of a fuller connection diagnosis goes once there is one.
std::string connectionReportForBundle(const Args& args) {
    // The link and the workspace exist only for this call, so the bus and the signal handling are
    // given up again before the bundle is written.
    DeviceLink link(args);
    Workspace ws(link.setup.bus.get());
    link.attach(ws.session);
    return connectionReportText(ws.session);
}

// Rules out wrong options, an existing target and an unreadable configuration file first, and only
// then contacts the device, which takes longer. The bundle itself is written in one call at the
// end.
int runSupportBundle(const Args& args, std::ostream& out) {
    const std::string& file = args.positional.front();
    const std::string* config = args.option("--config");
    const bool withConfig = args.has("--with-config");
    // A configuration file named without --with-config is refused rather than ignored, so nobody
    // believes it is in the bundle.
    if (config && !withConfig) throw UsageError("support-bundle: --config goes with --with-config");
    const bool force = args.has("--force");
    // symlink_status looks at the name itself and does not follow a link, so a link whose target
    // is gone counts as existing too. If the query fails for another reason the command goes on;
    // writeSupportBundle gets `force` as well.
    std::error_code ec;
    if (!force &&
        std::filesystem::symlink_status(pathFromUtf8(file), ec).type() !=
            std::filesystem::file_type::not_found &&
        !ec)
        throw std::runtime_error(file + " exists; --force replaces it");
    SupportBundleRequest request;
    // The members are filled by position: program name, HID library version, state folder, home
    // folder. The two folders are both texts, so the compiler would not notice if they were
    // swapped.
    request.facts = {"zr80ctl", setup::hidLibraryVersion(), stateDirectoryFromEnvironment(),
                     homeDirectoryFromEnvironment()};
    request.withConfiguration = withConfig;
    if (config) {
        // Named, it must be there: a bundle without it would mislead.
        std::string text;
        std::string error;
        // The text is read only to find out whether it can be; the request carries the path, not
        // the text.
        if (!readWholeFile(*config, text, error)) throw std::runtime_error(error);
        request.configurationFile = *config;
    }
    request.connectionReport = connectionReportForBundle(args);
    std::vector<std::string> notes;
    SupportBundleHeld held;
    const std::string error =
        writeSupportBundle(file, request, force, notes, systemWallClock, &held);
    // Parts that could not be included do not fail the command. They are listed before the error
    // is checked, so they are seen even if the bundle could not be written.
    for (const std::string& n : notes)
        *args.err << "zr80ctl: support-bundle: nicht aufgenommen: " << printableText(n) << '\n';
    if (!error.empty()) throw std::runtime_error(error);
    out << "Support-Paket " << printableText(file) << " geschrieben" << supportBundleHeldText(held)
        << '\n';
    return kExitOk;
}

// "H.L" into its two numbers' texts; a usage error otherwise.
std::pair<std::string, std::string> twoNumbers(const std::string& option, const std::string& v) {
    // Splits at the first dot, and both sides must be whole numbers that are not negative: "0.31"
    // gives "0" and "31". The texts are made anew from the numbers, so the settings hold plain
    // decimal digits whatever form was typed.
    const std::size_t dot = v.find('.');
    std::int32_t h = 0;
    std::int32_t l = 0;
    if (dot == std::string::npos || !tryStrToInt(v.substr(0, dot), h) ||
        !tryStrToInt(v.substr(dot + 1), l) || h < 0 || l < 0)
        throw UsageError("hex2hhx: " + option + " takes H.L (two whole numbers), not '" + v + "'");
    return {std::to_string(h), std::to_string(l)};
}

// Starts from the default settings, replaces what the options name, and then has the file
// converted and written in a single call. The result is examined afterwards in order: dropped
// data, a refused HEX file, a failed write, and last the success output.
int runHex2Hhx(const Args& args, std::ostream& out) {
    SystemClock clock;
    firmware::HhxFileSettings settings = firmware::defaultHhxSettings(clock.today());
    // The name sets two things, the type text and the first number of the device code; the second
    // number keeps its default.
    if (const std::string* t = args.option("--type")) {
        const auto index = firmware::hhxTypeIndex(*t);
        if (!index)
            throw UsageError("hex2hhx: unknown --type '" + *t +
                             "' (ZR80G, ZR80X4in4out, ZR80 Buzzer, ...)");
        settings.typ = std::string(firmware::kHhxTypeNames[*index]);
        settings.codeH = std::to_string(firmware::hhxTypeCode(*index));
    }
    // Comes after --type on purpose of order: an explicit code replaces the number derived from
    // the type. With both options given, the type text comes from --type and both code numbers
    // come from --code.
    if (const std::string* c = args.option("--code"))
        std::tie(settings.codeH, settings.codeL) = twoNumbers("--code", *c);
    if (const std::string* f = args.option("--firmware"))
        std::tie(settings.firmH, settings.firmL) = twoNumbers("--firmware", *f);
    if (const std::string* d = args.option("--date")) {
        // Only checks the date; the settings keep the text as it was typed.
        if (!firmware::parseHhxDate(*d))
            throw UsageError(
                "hex2hhx: --date takes DD.MM.YYYY from 01.10.2015 to 31.12.2050, not '" + *d + "'");
        settings.date = *d;
    }
    std::string text;
    std::string error;
    if (!readWholeFile(args.positional[0], text, error)) throw std::runtime_error(error);
    // Taken from the steady clock, so two runs over the same HEX file generally pass different
    // seeds to the conversion.
    const auto seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Parses, converts and, if the HEX file is accepted, writes the output file. `c` below refers
    // into this result, so it must stay alive until the end of the function.
    const HexToHhx made = convertHexToHhxFile(text, settings, seed, args.positional[1]);
    const firmware::HexConversion& c = made.conversion;
    const bool json = args.has("--json");
    if (!json)
        for (const std::string& l : c.parse.log)
            out << l << "\n";
    const std::string& file = args.positional[0];
    // What the firmware file will not carry is said on stderr too.
    for (const firmware::DroppedBytes& d : c.parse.dropped)
        *args.err << "zr80ctl: hex2hhx: " << printableText(file) << ": "
                  << firmware::describeDropped(d) << "\n";
    if (c.parse.droppedRangesNotListed)
        *args.err << "zr80ctl: hex2hhx: " << printableText(file) << ": "
                  << firmware::describeUnlistedDrops(c.parse) << "\n";
    // A refused HEX file is checked before a failed write, because without a conversion there is
    // nothing to write and the parse error is the real reason.
    if (!c.ok()) return fail(args, file + ": " + c.parse.error);
    if (!made.written()) {
        if (!json) out << firmware::kHhxSaveFailedLine << "\n";
        throw std::runtime_error(made.writeError);
    }
    if (json) {
        // The file as the loader reads it: its range and checksum.
        const firmware::HhxLoad written = made.reread();
        out << "{\"imageBottom\":" << written.image.imageBottom
            << ",\"imageTop\":" << written.image.imageTop
            << ",\"checksum\":" << written.image.checksum << ",\"dropped\":[";
        for (std::size_t k = 0; k < c.parse.dropped.size(); ++k) {
            const firmware::DroppedBytes& d = c.parse.dropped[k];
            out << (k ? "," : "") << "{\"from\":" << d.from << ",\"to\":" << d.to
                << ",\"bytes\":" << d.bytes << ",\"why\":" << jsonString(d.why) << "}";
        }
        // The same dropped ranges once more, as sentences: "dropped" is meant for programs,
        // "warnings" carries the wording that also went to stderr.
        out << "],\"warnings\":[";
        for (std::size_t k = 0; k < c.parse.dropped.size(); ++k)
            out << (k ? "," : "") << jsonString(firmware::describeDropped(c.parse.dropped[k]));
        if (c.parse.droppedRangesNotListed)
            out << "," << jsonString(firmware::describeUnlistedDrops(c.parse));
        out << "],\"log\":[";
        for (std::size_t k = 0; k < c.parse.log.size(); ++k)
            out << (k ? "," : "") << jsonString(c.parse.log[k]);
        out << "]}\n";
    }
    return kExitOk;
}

// Checks the word range before the file is loaded, then prints the header fields and, on request,
// the decoded words. The JSON and the text form come from the same loaded image.
int runHhxInfo(const Args& args, std::ostream& out) {
    std::int32_t first = 0;
    // 0 to -1 is an empty range. Without --words it stays that way, and the code below needs no
    // separate case for printing no words.
    std::int32_t last = -1;
    if (const std::string* w = args.option("--words")) {
        const std::size_t dash = w->find('-');
        // Both ends must be numbers with 0 <= FIRST <= LAST <= kImageLastWord; "5-5" is one word.
        // The JSON loop below indexes the image directly and relies on this check.
        if (dash == std::string::npos || !tryStrToInt(w->substr(0, dash), first) ||
            !tryStrToInt(w->substr(dash + 1), last) || first > last || first < 0 ||
            last > firmware::kImageLastWord)
            throw UsageError("hhx-info: --words takes FIRST-LAST within 0-" +
                             std::to_string(firmware::kImageLastWord) + ", not '" + *w + "'");
    }
    const firmware::HhxLoad load = loadedHhx(args.positional.front());
    const auto fields = firmware::hhxInfo(load.image);
    const auto words = firmware::hhxWordLines(load.image, first, last);
    if (args.has("--json")) {
        out << "{";
        for (std::size_t k = 0; k < fields.size(); ++k)
            out << (k ? "," : "") << jsonString(fields[k].key) << ":"
                << (fields[k].isNumber ? fields[k].value : jsonString(fields[k].value));
        // The key appears only when words were asked for, so its absence differs from an empty
        // list.
        if (args.option("--words")) {
            out << ",\"words\":[";
            for (std::int32_t a = first; a <= last; ++a)
                out << (a > first ? "," : "") << load.image.words[static_cast<std::size_t>(a)];
            out << "]";
        }
        out << "}\n";
        return kExitOk;
    }
    for (const std::string& l : firmware::hhxInfoLines(load.image))
        out << l << "\n";
    for (const std::string& l : words)
        out << l << "\n";
    return kExitOk;
}

// Loads the firmware file, refuses one without data and writes the words as Intel HEX. The check
// for data comes before the write, so an existing output file is not replaced by an empty one.
int runHhx2Hex(const Args& args, std::ostream&) {
    const std::string& in = args.positional[0];
    const firmware::HhxLoad load = loadedHhx(in);
    if (!load.image.hasData())
        throw std::runtime_error(in +
                                 ": the firmware file holds no data lines, no HEX file written");
    writeOutputFile(args.positional[1], firmwareAsIntelHex(load.image), args);
    return kExitOk;
}

// What doctor checks and where the udev rule goes differ between the systems.
#ifdef _WIN32
#define ZR80_DOCTOR_CHECKS_TEXT                                                          \
    "Tells why a ZR80 does not connect, and what to do about it. Checks in turn: is a\n" \
    "ZR80 among the HID devices Windows lists, which device path is it, does it open,\n" \
    "does another program hold it, does the device answer the system\n"
#define ZR80_UDEV_RULE_WHERE_TEXT \
    "Windows needs no rule; to install it on a Linux\nmachine without the package:"
#else
// A macro and not a constant, because it is joined with the string literals around it in the table
// at compile time. Its last line ends in the middle of a sentence that the row of doctor continues
// with "read (kind, ...", so both variants have to end with the same words.
#define ZR80_DOCTOR_CHECKS_TEXT                                                          \
    "Tells why a ZR80 does not connect, and what to do about it. Checks in turn: is a\n" \
    "ZR80 on the USB (sysfs), which hidraw node is it, may this user open it (mode,\n"   \
    "owner, group, ACL), is the udev rule installed and the same as the one shipped\n"   \
    "(see udev-rule), is the user logged in at a seat the rule's uaccess covers, does\n" \
    "the node open, does another program hold it, does the device answer the system\n"
// Has no line break at its end; the row of udev-rule adds it. The variant for Windows has one
// inside to keep the lines short.
#define ZR80_UDEV_RULE_WHERE_TEXT "To install it without the package:"
#endif

// The list is built once, on the first call, and never changed afterwards, so iterators and
// references into it stay valid. Its order is the order in the help and the manual page. A new
// command that reaches a device also has to be added to takesDeviceOptions, and one that writes a
// file to leavesLogLine; neither is derived from the row.
const std::vector<Command>& commands() {
    // clang-format off
    static const std::vector<Command> list{
        {"tree", "tree [FILE.hth] [--ids] [--all] [--json]",
         "Prints the configuration tree, one node per line in tree order: two spaces per depth\n"
         "level, the caption, a TAB and the text of column \"Inhalt\". With FILE.hth the file is\n"
         "loaded first, as \"load file\" does; without it the tree is that of a new start.\n"
         "\n"
         "  --ids   add a TAB and the node's index and image address (i:INDEX a:ADDR)\n"
         "  --all   include the hidden value nodes\n"
         "  --json  print an array of objects with the keys depth, caption, content,\n"
         "          index, addr, kind (the node kind's code) and visible\n",
         {"--ids", "--all", "--json"}, {}, 0, 1, runTree,
         "0 printed; 1 FILE.hth cannot be loaded; 2 usage error."},
        {"cells", "cells [FILE.hth] FIRST[-LAST] [--json]",
         "Prints cells of the configuration image, one line \"INDEX VALUE\" each.\n"
         "FIRST and LAST are cell indices from 0 to 67583. With FILE.hth the file is loaded first.\n"
         "A file whose tree cannot be built (a frequency or spreading factor that is no number)\n"
         "is shown as its cells stand; what is damaged goes to stderr.\n"
         "\n"
         "  --json  print an object from index to value\n",
         {"--json"}, {}, 1, 2, runCells,
         "0 printed (also for a file whose tree cannot be built); 1 FILE.hth cannot be\n"
         "read or holds no configuration; 2 usage error."},
        {"timing", "timing [FILE.hth] [--json] [--svg OUT.svg]",
         "Prints the radio slot plan as it is written into a device: per device the data bytes,\n"
         "the bytes sent (its own and those it repeats), the air time and the slot length; then\n"
         "the cycle duration, the offset of the first slot, the cycle in units of 100 ms and the\n"
         "fail-safe timer code.\n"
         "\n"
         "  --json         print one object with the keys devices, cycleMs, offsetTimeslot,\n"
         "                 cycle100ms and failSafeCode\n"
         "  --svg OUT.svg  also write the slot plan as a picture: one radio cycle on a time\n"
         "                 axis, a row per device with its slot (air time of its own and of\n"
         "                 repeated data, rest of the slot), the cycle and the offset time\n"
         "                 slot labelled, the numbers of each slot as hover text; the same\n"
         "                 picture the window's tab \"Slot-Plan\" shows. An existing file is\n"
         "                 replaced.\n",
         {"--json"}, {"--svg"}, 0, 1, runTiming,
         "0 printed (and OUT.svg written); 1 FILE.hth cannot be loaded or OUT.svg cannot\n"
         "be written; 2 usage error."},
        {"report", "report FILE.hth [-o OUT.html]",
         "Loads FILE.hth as \"load file\" does and writes the commissioning report as one\n"
         "self-contained HTML page (no external files): project data (Auftrag, Kunde), system\n"
         "data, radio settings, the slot plan picture and timing table, every device with its\n"
         "modules, inputs, outputs and combinations and their texts, the findings of the\n"
         "system check (see check), the date and the tool's version.\n"
         "\n"
         "  -o OUT.html  write the page to OUT.html; an existing file is replaced. Without -o\n"
         "               the page goes to standard output.\n",
         {}, {"-o"}, 1, 1, runReport,
         "0 the page printed or OUT.html written; 1 FILE.hth cannot be loaded or OUT.html\n"
         "cannot be written; 2 usage error."},
        {"commission", "commission FILE.hth [--json]",
         "Loads FILE.hth as \"load file\" does and prints, for every device of the system, how\n"
         "far it is commissioned, from the record beside the file (FILE.inbetriebnahme.json for\n"
         "FILE.hth; written by every verified write, in the window and by zr80ctl write, of a\n"
         "system that has its file): one line a device, TAB-separated: the device as the tree\n"
         "names it, its state, when it was written (local time with offset) and the firmware\n"
         "version the device reported, \"-\" for what is not known. The states: offen (never\n"
         "written from this file), geschrieben (the file would write exactly what was written;\n"
         "date, tool version and detected firmware version do not count), veraltet (written,\n"
         "but the file has changed for it since), unvollständig (a write began erasing it and\n"
         "did not end verified: it broke off, or was stopped; write it again).\n"
         "\n"
         "  --json  print {\"devices\": [{\"device\": \"Master\", \"state\": \"geschrieben\",\n"
         "          \"writtenAt\": \"2026-12-15T21:30:00+01:00\", \"firmware\": \"00.30\"}, ...]};\n"
         "          writtenAt and firmware are null for a device never written\n",
         {"--json"}, {}, 1, 1, runCommission,
         "0 printed; 2 FILE.hth or its record cannot be read, or a usage error.", kTrouble},
        {"check", "check FILE.hth [--json]",
         "Loads FILE.hth as \"load file\" does and checks the whole system for what will not\n"
         "work in the field: cells that a write sends beyond what the device keeps (16 bits at\n"
         "an even address, 8 at an odd one; a Fehler no write passes, --ignore-check neither;\n"
         "the load warns of them on stderr), outputs, combination terms and repeater bits that\n"
         "name a device or an input the system does not have, codes beyond their lists, a radio\n"
         "cycle that does not fit its 16-bit cells, a timeout shorter than two report periods,\n"
         "switching thresholds without hysteresis, a file of an older version, and each\n"
         "device's duty cycle against the limit of the radio band its frequency lies in.\n"
         "Prints one finding a line: the severity (Fehler, Warnung or Hinweis), a TAB, the\n"
         "node's caption path, a TAB and what is wrong and what to do. The counts go to stderr.\n"
         "\n"
         "  --json  print one object: findings (an array of objects with the keys severity,\n"
         "          rule, node, path and text) and counts (Fehler, Warnung, Hinweis)\n",
         {"--json"}, {}, 1, 1, runCheck,
         "0 no Fehler; 1 at least one Fehler; 2 trouble: FILE.hth cannot be read or\n"
         "holds no configuration, or a usage error.", kTrouble},
        {"diff", "diff A.hth B.hth [--json]",
         "Loads A.hth and B.hth as \"load file\" does and prints what differs, node by node,\n"
         "A before and B after. A changed node is one line: its caption path, the texts of\n"
         "column \"Inhalt\" before and after and the image cells that differ, with the name\n"
         "of the hidden value a cell holds (\"Quelle\", \"Schwelle On\"):\n"
         "\n"
         "  Slave 1/Grundmodul/Ausgang out2: \"= (dig)Master: in2  --> 1:1\" -> \"= (dig)Slave1: in2  --> 1:1\" [cells 4531 Quelle: 5 -> 6]\n"
         "\n"
         "A device or module that only B has is one line \"+ PATH\", one that only A has\n"
         "\"- PATH\". Cells that nothing names (no node, no recomputed value) follow as one\n"
         "line of address ranges:\n"
         "\n"
         "  12 weitere Zellen: 4123–4130, 4132–4135\n"
         "\n"
         "Then, under their own line, the cells the radio timing recomputes, the fixed radio\n"
         "values and the device table, which change with the nodes above. Compared are the\n"
         "system part and the device part of each device; the transfer block beyond the\n"
         "system part (a copy of the device moved last over USB) and the copies of the system\n"
         "part in the device blocks are not. The cells every write stamps (programming date,\n"
         "cells 20 and 21; tool version, 24; detected firmware version, 26) are listed under\n"
         "\"Beim Schreiben eingetragen (zählen nicht):\" and do not count, so a file read back\n"
         "from a device it was written into equals it. Header lines that every save rewrites\n"
         "(date, time, folders, window placement, version) are listed last, under\n"
         "\"Kopfdaten (zählen nicht):\", and do not count either. Nothing is printed for files\n"
         "that are equal in every cell.\n"
         "\n"
         "  --json  print one object with the keys equal, nodes (objects with kind, node, path,\n"
         "          before, after and cells), derivedCells, otherCells (objects with address,\n"
         "          name, before and after), header (objects with what, before and after)\n"
         "          and stamped (the stamped nodes that differ, objects as in nodes; they\n"
         "          do not make equal false)\n",
         {"--json"}, {}, 2, 2, runDiff,
         "0 the configurations are equal (header lines and stamped cells aside); 1 they\n"
         "differ; 2 trouble: a file cannot be read or holds no configuration, or a usage\n"
         "error.", kTrouble},
        {"new", "new OUT.hth",
         "Writes the configuration that \"new file\" creates to OUT.hth, as \"save file\" writes\n"
         "it. An existing file is replaced.\n",
         {}, {}, 1, 1, runNew,
         "0 OUT.hth written; 1 it cannot be written; 2 usage error."},
        {"edit", "edit IN.hth [-o OUT.hth] ACTION...",
         "Loads IN.hth as \"load file\" does and runs each ACTION in order, as the operator\n"
         "would in the editor beside the tree. Prints the lines the log pane shows for the\n"
         "actions: for a line with time first a line with the time and a colon, then the\n"
         "message, then a line of one blank. Editing a control logs nothing.\n"
         "\n"
         "  NODE:CONTROL=VALUE  shows NODE in the editor and sets CONTROL of its panel to\n"
         "                      VALUE, which runs the control's handler: an edit takes\n"
         "                      the text, a list the item's text or #INDEX, a check box\n"
         "                      1 or 0, a radio button 1, the repeater list the numbers\n"
         "                      of the items to check (0,3; empty for none)\n"
         "  NODE:menu=ROW       opens the tree's context menu on NODE and clicks row ROW\n"
         "                      (0 to 11; 2 adds a Slave, 5 an extension module)\n"
         "\n"
         "NODE is a node index or the captions from below the root down, joined by \"/\"\n"
         "(Kommunikation/Meldeintervall, Slave 1/Grundmodul/Ausgang out2); the root itself\n"
         "is System. Hidden value nodes count; of equal captions the first is taken. The\n"
         "tree is that of the moment, so a Slave added by one action can be named by the\n"
         "next. Controls are named as in the window (MEsingle, ComboSingle, RBoutAna,\n"
         "ComboQuelle, CLBrepeater, ...).\n"
         "\n"
         "  -o OUT.hth  write the result to OUT.hth as \"save file\" writes it; an existing\n"
         "              file is replaced. Without -o nothing is written.\n"
         "\n"
         "A node, control or value that does not exist stops as a usage error; the actions\n"
         "before it were run, but nothing is written.\n",
         {}, {"-o"}, 2, kAnyNumber, runEdit,
         "0 the actions ran (and OUT.hth was written); 1 IN.hth cannot be loaded or\n"
         "OUT.hth cannot be written; 2 a node, control or value that does not exist, or\n"
         "another usage error."},
        {"read",
         "read OUT.hth [--from IN.hth] [--device N|auto] [--change-role] [--accept-damaged] "
         "[DEVICE OPTIONS]",
         "Reads the configuration of the device on the USB port into the system of IN.hth\n"
         "(default: a new system) and saves the system to OUT.hth, as \"read\" and then \"save\n"
         "file\" do in the window. Prints the log lines the window would show. A device in its\n"
         "boot loader is read too (the log says so).\n"
         "What the device holds decides where it goes, told by the System-ID, the system name\n"
         "and the device number its base module keeps. With --from the default is --device\n"
         "auto: a device of the system of IN.hth goes into the device it holds; a device of\n"
         "another system, one without a configuration that names its device (erased), or one\n"
         "whose number IN.hth does not have is refused (exit 1, one line naming what it holds,\n"
         "nothing saved). --device N takes it as device N when it holds device N; one that\n"
         "holds anything else is refused unless --change-role is given. Without --from there\n"
         "is no system to tell it by: it goes into device N (default 0, the Master) whatever\n"
         "it holds, and the log names what it held.\n"
         "What the device holds is damaged when its configuration area is erased as a whole,\n"
         "holds 64 or more consecutive erased addresses, or ends in 32 or more erased ones\n"
         "(a write that did not end), or holds a number text that is no number; such a read is\n"
         "not taken. Values outside their ranges are only noted.\n"
         "A Ctrl+C (or SIGTERM) stops the read at once, also while its last answer is on the\n"
         "way: nothing is saved, OUT.hth stays as it was.\n"
         "On a terminal, stderr shows one progress line (phase, percent, time left).\n"
         "\n"
         "  --device auto     (with --from, the default) the device it holds\n"
         "  --change-role     with --device N: take it as device N whatever it holds\n"
         "  --accept-damaged  take a damaged read all the same\n"
         "\n",
         {"--accept-damaged", "--change-role"}, {"--device", "--from"}, 1, 1, runRead,
         "0 the configuration was read and OUT.hth written; 1 it was not (no device,\n"
         "another program holds it, no answer, a device without configuration, a damaged\n"
         "read, a device of another system or another device than --device N names); 2 usage\n"
         "error; 130 or 143 after Ctrl+C or SIGTERM. OUT.hth is written only on 0."},
        {"write",
         "write IN.hth [--device N|auto] [--yes] [--diff] [--ignore-check] [--change-role] "
         "[DEVICE OPTIONS]",
         "Writes device N's configuration of IN.hth (default 0, the Master) into the device on\n"
         "the USB port and reads it back, as \"write\" does in the window. First the device's\n"
         "present configuration is read and kept as a .hth file in the backups folder\n"
         "(" ZR80_BACKUPS_FOLDER_TEXT "; named\n"
         "DATE_TIME_DEVICE.hth, never replaced; the log line names it) and compared with what\n"
         "will be written. When it cannot be read or kept, nothing is written (exit 1). Before\n"
         "that the system check runs (as zr80ctl check): Fehler in device N - its own nodes,\n"
         "the system settings every device receives, the inputs of other devices it reads -\n"
         "go to standard error, one per line as zr80ctl check prints them, and nothing is\n"
         "written (exit 1) unless --ignore-check is given; --yes does not cover them. A cell\n"
         "that the device cannot hold (above 65535 or negative at an even address, above 255 or\n"
         "negative at an odd one) in the system part or in device N's part stops the write\n"
         "before the device is read, --ignore-check or not (exit 1: zr80ctl: write: es wurde\n"
         "nichts geschrieben; auch --ignore-check schreibt solche Werte nicht). A device\n"
         "that holds another device of this system, or one of another system, is not written\n"
         "(exit 1, one line: zr80ctl: write: das Gerät enthält bisher \"Slave 3\" der Anlage\n"
         "\"...\" (System-ID 17); zum Überschreiben --change-role angeben) unless --change-role\n"
         "is given; --yes does not cover it; an erased device is written, and so is one that\n"
         "a write broke off in (erased addresses where data belong) as long as its System-ID\n"
         "and system name are erased or this system's: the same command again repairs it.\n"
         "Before the first erase the record beside IN.hth notes that the write began; until it\n"
         "ends verified the device is unvollständig there (see commission); when the record\n"
         "cannot take the note nothing is written (exit 1). Without\n"
         "--yes the comparison is printed, followed by the check's other Fehler and its\n"
         "Warnungen, and the confirmation is asked on the terminal; without a terminal the\n"
         "answer is No. Prints the log lines the window would show.\n"
         "A device of another kind than ZR80 and ZR80 buzzer, or one in its boot loader (an\n"
         "update that did not end: run it again first), is not written. On the first Ctrl+C\n"
         "(or SIGTERM) a write that has begun runs to its end, so that the device is not left\n"
         "without its configuration; a second one stops at once. One line then says what state\n"
         "the device is left in; a write stopped before its first erase (while what the\n"
         "device holds is read, say) ends with \"am Gerät wurde nichts verändert\".\n"
         "On a terminal, stderr shows one progress line (phase, percent, time left).\n"
         "\n"
         "  --yes   agree without asking\n"
         "  --diff  print the comparison (as zr80ctl diff prints it: what the device holds\n"
         "          before, what will be written after) also with --yes\n"
         "  --ignore-check  write although the check finds Fehler in device N (not cells the\n"
         "                  device cannot hold)\n"
         "  --change-role   write although the device holds another device of this system or\n"
         "                  a device of another system (System-ID or system name differ)\n"
         "  --device auto   write the device of IN.hth that the device on the port already\n"
         "                  is (same System-ID and system name, its device number); refused\n"
         "                  (exit 1) for a device without configuration or of another system,\n"
         "                  and for one a write broke off in before it said which device it\n"
         "                  is (give --device N)\n"
         "\n",
         {"--yes", "--diff", "--ignore-check", "--change-role"}, {"--device"}, 1, 1, runWrite,
         "0 written and read back equal; 1 not (nothing written, or the write failed: the\n"
         "log says which); 2 usage error; 130 or 143 after Ctrl+C or SIGTERM."},
        {"update", "update FILE.hhx [--yes] [--allow-downgrade] [DEVICE OPTIONS]",
         "Loads the firmware file FILE.hhx as \"load file firmware\" does and updates the\n"
         "device on the USB port through its boot loader, as \"start update firmware\" does:\n"
         "switch to the boot loader, erase, write, verify, back to the application. A file\n"
         "for another kind of device, or one with data in the boot loader, the calibration\n"
         "page or the configuration area, is refused before anything is erased. Without --yes\n"
         "the update is confirmed on the terminal (the question names the device, its\n"
         "firmware version and the file); without a terminal the answer is No. A file older\n"
         "than the device's firmware, or whose firmware version is no number H.L, is refused\n"
         "unless --allow-downgrade is given (--yes does not cover it). Once agreed, a copy of\n"
         "FILE.hhx (named after its firmware version) and a note of the version and mode the\n"
         "device reported go to the backups folder (see write); the printed lines name them.\n"
         "Prints the firmware pane's and the log's lines; when the application reports\n"
         "another firmware version than the file names afterwards, a warning line says so\n"
         "(the exit status stays 0). Ctrl+C (or SIGTERM) before the switch to the boot\n"
         "loader (while the device is looked for) sends nothing: the device is unchanged.\n"
         "After the switch it stops after the running exchange; the device then stays in\n"
         "its boot loader and the update is to be run again.\n"
         "On a terminal, stderr shows one progress line (phase, percent, time left).\n"
         "\n"
         "  --yes              agree without asking\n"
         "  --allow-downgrade  allow a file older than the device's firmware (or with a\n"
         "                     version that is no number)\n"
         "\n",
         {"--yes", "--allow-downgrade"}, {}, 1, 1, runUpdate,
         "0 written, read back equal, and the application reported again; 1 not written\n"
         "or failed; 2 usage error; 3 written and read back equal, but the application did\n"
         "not report (the device may still be in its boot loader: unplug it and plug it in\n"
         "again); 130 or 143 after Ctrl+C or SIGTERM."},
        {"hex2hhx", "hex2hhx IN.hex OUT.hhx [--type NAME] [--code H.L] [--firmware H.L] [--date DD.MM.YYYY] [--json]",
         "Converts an Intel HEX file into a firmware file, as the HEX converter window does,\n"
         "and prints its parse log. Defaults as the window's: type ZR80G, device code 1.1,\n"
         "firmware 0.1, today's date. --type takes a name of the window's type list (ZR80G,\n"
         "ZR80X4in4out, ZR80 Buzzer, ...) and sets the device code's first number to its place.\n"
         "Every record is checked whole (start code, digits matching the length field,\n"
         "checksum, nothing after it, known types 00 to 05 of their lengths); a blank line\n"
         "before the end-of-file record, a missing one, and anything but blank lines after it\n"
         "are refused. Data the firmware file will not carry (below word 0x400, the boot\n"
         "loader's area, or beyond the image) is named in the log and on stderr; a file that\n"
         "leaves no data for the firmware file is refused. A refusal is one line on stderr:\n"
         "  zr80ctl: hex2hhx: IN.hex: line 17: length field 16, record has 12 bytes\n"
         "\n"
         "  --json  print only one object: imageBottom, imageTop and checksum of the written\n"
         "          file, dropped (objects from, to, bytes, why), warnings and the parse log\n"
         "          as log\n",
         {"--json"}, {"--type", "--code", "--firmware", "--date"}, 2, 2, runHex2Hhx,
         "0 OUT.hhx written; 1 the HEX file is refused or OUT.hhx cannot be written;\n"
         "2 usage error."},
        {"hhx-info", "hhx-info FILE.hhx [--json] [--words FIRST-LAST]",
         "Loads FILE.hhx as \"load file firmware\" does and prints its header values (typ, dev,\n"
         "fir, con, rel; without surrounding blanks), device code, the device kind the code\n"
         "stands for (kind: 11 (ZR80 Buzzer); codes without a kind say \"unbekannt\"),\n"
         "imageBottom, imageTop and checksum, one \"key: value\" line each; with --words the\n"
         "decoded words FIRST to LAST as lines \"{address} {value}\" in decimal.\n"
         "\n"
         "  --json  print one object with those keys, the kind as \"kind\" (its number) and\n"
         "          \"kindName\" (and \"words\" with --words)\n",
         {"--json"}, {"--words"}, 1, 1, runHhxInfo,
         "0 printed; 1 FILE.hhx does not load; 2 usage error."},
        {"hhx2hex", "hhx2hex FILE.hhx OUT.hex",
         "Loads FILE.hhx as \"load file firmware\" does and writes the words it holds\n"
         "(imageBottom to imageTop, see hhx-info) to OUT.hex as Intel HEX, so that a firmware\n"
         "file can be compared with the compiler's output by any HEX tool. Word n is bytes 2n\n"
         "(low byte) and 2n+1 (high byte), the order hex2hhx reads; records of 16 data bytes,\n"
         "type 04 records for the upper address bits, upper-case digits, CR LF line ends and\n"
         "the end-of-file record last. What hex2hhx made of a HEX file comes back as the same\n"
         "image: every fourth byte (the high byte of an odd word, which the device does not\n"
         "keep) reads 00, the other bytes of the gaps hex2hhx filled FF. An existing OUT.hex\n"
         "is replaced.\n",
         {}, {}, 2, 2, runHhx2Hex,
         "0 OUT.hex written; 1 FILE.hhx does not load or holds no data lines, or OUT.hex\n"
         "cannot be written (nothing written then); 2 usage error."},
        {"support-bundle", "support-bundle OUT.tar.gz [--with-config] [--config FILE.hth] [--force] [DEVICE OPTIONS]",
         "Writes a support bundle to OUT.tar.gz, to be sent with a request for help. It holds\n"
         "the versions of the tool, of Qt it was built with, of hidapi and of the system\n"
         "(uname, /etc/os-release; on Windows the version of Windows alone), what is known\n"
         "of the connection to the device (found with the device options, as zr80ctl\n"
         "device finds it) and the last lines of the log file\n"
         "(" ZR80_LOG_FILE_TEXT "). Nothing else of the user's goes in,\n"
         "unless --with-config is given. Without it the bundle leaves out the home folder\n"
         "(it stands as ~) and the names of configuration and firmware files (the path of\n"
         "every .hth or .hhx file stands as <Datei>.hth or <Datei>.hhx) in every text of\n"
         "it, and its info.txt says so. The line that says the bundle was written names\n"
         "what it holds of the customer's (the configuration file, the traces). An\n"
         "existing OUT.tar.gz is not replaced without --force; the file is written whole\n"
         "or not at all.\n"
         "\n"
         "  --with-config      also the USB traces of the last device sessions (kept in the\n"
          "                    folder traces/ beside the log file) and, with --config, the\n"
          "                    configuration file: they carry the customer's configuration\n"
          "                    and calibration data\n"
         "  --config FILE.hth  the configuration file to add (with --with-config)\n"
         "  --force            replace an existing OUT.tar.gz\n"
         "\n",
         {"--with-config", "--force"}, {"--config"}, 1, 1, runSupportBundle,
         "0 written; 1 not written (OUT.tar.gz exists, FILE.hth cannot be read, the file\n"
         "cannot be written); 2 usage error."},
        {"device", "device [--json] [--simulate[=KIND]] [--sim-state DIR] [--sim-fault FAULT] [--trace FILE]",
         "Finds a ZR80 on the USB port (product ID EE85, vendor ID 04D8 or 44D8), opens it,\n"
         "sends the system read and prints what the status bar shows of the answer: path,\n"
         "kind, run mode, firmware or boot-loader version, minimum PC version, USBname, the\n"
         "version verdict and the lines of the version hint. Log lines (a device that may not\n"
         "be opened, an answer that is never valid) go to the error output.\n"
         "\n"
         "  --json  print one object with the keys found, answered, path, kind, mode,\n"
         "          version, minPC, USBname, versionsOk and hint\n"
         "\n",
         {"--json"}, {}, 0, 0, runDevice,
         "0 a device answered; 1 none was found or it did not answer; 2 usage error."},
        {"doctor", "doctor [--json] [--simulate[=KIND]] [--sim-state DIR] [--sim-fault FAULT] [--trace FILE]",
         ZR80_DOCTOR_CHECKS_TEXT
         "read (kind, run mode, versions). One line per finding, \"ok\", \"problem\" or\n"
         "\"unknown\" first, the remedy on a line \"fix:\" below a problem. With --simulate\n"
         "the emulated device is asked.\n"
         "\n"
         "  --json  print one object: {\"answered\": true|false, \"findings\": [{\"check\",\n"
         "          \"status\" (\"ok\"|\"problem\"|\"unknown\"), \"text\", \"fix\" (text or null)}]}\n"
         "\n",
         {"--json"}, {}, 0, 0, runDoctor,
         "0 the device answered; 1 otherwise; 2 usage error."},
        {"udev-rule", "udev-rule",
         "Prints the udev rule shipped with the tool (70-zr80.rules), which lets the user at\n"
         "the seat open a ZR80. " ZR80_UDEV_RULE_WHERE_TEXT "\n"
         "  zr80ctl udev-rule | sudo tee /etc/udev/rules.d/70-zr80.rules >/dev/null\n"
         "  sudo udevadm control --reload && sudo udevadm trigger\n",
         {}, {}, 0, 0, runUdevRule,
         "0 printed; 2 usage error."},
    };
    // clang-format on
    return list;
}

constexpr char kSummary[] = "the ZR80 radio system configuration on the command line";

// Shared by printUsage and manualPage, so both list the same forms. Built once like the command
// table, which makes the returned reference valid for the whole run.
const std::vector<std::string>& usageForms() {
    static const std::vector<std::string> forms{"zr80ctl COMMAND [ARGUMENTS]",
                                                "zr80ctl COMMAND -h|--help",
                                                "zr80ctl help [COMMAND]", "zr80ctl --version"};
    return forms;
}

constexpr char kDescription[] =
    "zr80ctl works on the same core as the window zr80-config and prints what the window\n"
    "shows. Without a file the configuration is the one zr80-config builds at start-up\n"
    "without start settings; zr80ctl never reads or writes start.ini.\n"
    "\n"
    "Results go to standard output, so that they can be piped or parsed (--json); the\n"
    "log lines the window would show go there too. Messages, warnings and the reason of\n"
    "a failure go to standard error; a failure ends with one line\n"
    "\"zr80ctl: COMMAND: reason\" there.\n"
    "\n"
    "A command that reaches a device or writes a file notes its command line and exit\n"
    "status in the log file (see FILES), which the window writes too; the USB reports of\n"
    "the last device sessions are kept beside it in traces/. When asking for help, send\n"
    "what zr80ctl support-bundle writes.\n";

// The general text for the help and the manual page. Each row has its own `exits` text as well, so
// a changed exit status has to be corrected in both.
constexpr char kExitStatus[] =
    "0 done, 1 failed, 2 usage error (a line on stderr says what is wrong). diff and\n"
    "check answer as diff(1) does: 0 equal or no Fehler, 1 different or at least one\n"
    "Fehler, 2 trouble (a file cannot be read or holds no configuration); commission\n"
    "exits 2 for trouble too. update exits 3 when the firmware is written and verified\n"
    "but the application did not report. read, write and update exit 130 after Ctrl+C\n"
    "and 143 after SIGTERM. Each command's help lists its own.\n";

// Ends where the part on backups and the log file begins. That part comes from kBackupAndLogFiles,
// and filesText() puts the pieces together, so this text must end with a line break.
constexpr char kFilesBeforeBackups[] =
    "  start.ini\n"
    "      zr80-config's configuration, folders and window place of its last run, in the\n"
    "      working directory. zr80ctl never reads or writes it.\n"
    "  FILE.hth\n"
    "      a whole system's configuration, read by most commands, written by new, edit -o\n"
    "      and read: through a temporary file beside it that is renamed over it, keeping\n"
    "      mode, owner and group. A file without any write permission bit is never\n"
    "      replaced, also not by root; this holds for every file a command writes.\n"
    "  NAME.inbetriebnahme.json\n"
    "      beside NAME.hth: which devices are written (time, firmware, a fingerprint of\n"
    "      what was written); written by every verified write, read by commission and\n"
    "      report.\n";
#ifdef _WIN32
// Windows opens a HID device for every user: there is no rule file.
constexpr char kFilesAfterLog[] = "";
#else
constexpr char kFilesAfterLog[] =
    "  /usr/lib/udev/rules.d/70-zr80.rules\n"
    "      the udev rule the package installs, which lets the user at the seat open the\n"
    "      ZR80 (an install without the package puts it into lib/udev/rules.d below its\n"
    "      prefix, one by hand into /etc/udev/rules.d); zr80ctl udev-rule prints it,\n"
    "      zr80ctl doctor compares the installed one with it.\n";
#endif

// The files the program reads and writes.
std::string filesText() {
    // The conversion of the first piece to std::string makes the rest a concatenation of strings;
    // two character arrays could not be added.
    return std::string(kFilesBeforeBackups) + kBackupAndLogFiles + kFilesAfterLog;
}

constexpr char kExamples[] =
    "Is the system sound before it goes into the devices? (exit 1 on a Fehler)\n"
    "  zr80ctl check anlage.hth\n"
    "\n"
    "The radio timing as a picture, and the report for the customer:\n"
    "  zr80ctl timing anlage.hth --svg slotplan.svg\n"
    "  zr80ctl report anlage.hth -o inbetriebnahme.html\n"
    "\n"
    "A longer report interval, saved as a new file, and what that changed:\n"
    "  zr80ctl edit anlage.hth -o neu.hth 'Kommunikation/Meldeintervall:MEsingle=8000'\n"
    "  zr80ctl diff anlage.hth neu.hth\n"
    "\n"
    "In a script, whether two files differ:\n"
    "  zr80ctl diff a.hth b.hth >/dev/null\n"
    "  case $? in 0) echo gleich ;; 1) echo verschieden ;; *) echo Problem ;; esac\n"
    "\n"
    "Write Slave 2's part into the device on the USB port, showing what changes first:\n"
    "  zr80ctl write neu.hth --device 2 --diff\n"
    "\n"
    "Firmware: convert the compiler's HEX file, look at it, put it into the device:\n"
    "  zr80ctl hex2hhx firmware.hex zr80g-0.31.hhx --type ZR80G --firmware 0.31\n"
    "  zr80ctl hhx-info zr80g-0.31.hhx\n"
    "  zr80ctl update zr80g-0.31.hhx\n"
    "\n"
    "All of it without hardware, on an emulated device that keeps its flash:\n"
    "  zr80ctl write anlage.hth --yes --simulate --sim-state ~/zr80-sim\n";

// `text` without the line breaks it has, broken anew before `width` columns.
std::string wrapped(const std::string& text, std::size_t width) {
    // Collects words until the next one would not fit. With a width of 10, "abcde" and "fghi" make
    // 5 + 1 + 4 = 10 and stay together, while a word of five letters starts a new line. A word
    // longer than the width gets a line to itself and is not cut. Lengths are counted in bytes,
    // and an empty text gives a single line break.
    std::string out, line, word;
    std::istringstream words(text);
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + '\n';
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line + '\n';
}

// The help texts end in one or two line breaks, depending on the command. Removing them all lets
// the callers add exactly the spacing they need.
std::string withoutTrailingNewlines(std::string s) {
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

// Decides three things: whether runCli takes the device options out of the arguments, whether the
// help shows them, and whether the manual page refers to them. A command missing here would have
// --simulate refused as an unknown option by parseArgs, unless its row lists it.
bool takesDeviceOptions(const Command& c) {
    return c.name == "device" || c.name == "doctor" || c.name == "read" || c.name == "write" ||
           c.name == "update" || c.name == "support-bundle";
}

// The device options' lines without their heading.
std::string deviceOptionLines() {
    // Drops the first line, since the manual page has its own heading. If there were no line
    // break, find() would return npos, npos + 1 is 0, and the text would be kept whole.
    const std::string all = setup::deviceOptionsHelp();
    return all.substr(all.find('\n') + 1);
}

// What `zr80ctl CMD --help` prints.
std::string commandHelp(const Command& c) {
    // Puts together the synopsis, the help text, the device options where they apply, and the exit
    // status. The help is stripped of its line breaks at the end first, so the blank lines between
    // the parts are the same for every command.
    std::string text =
        "usage: zr80ctl " + c.synopsis + "\n\n" + withoutTrailingNewlines(c.help) + "\n";
    if (takesDeviceOptions(c)) text += std::string("\n") + setup::deviceOptionsHelp();
    return text + "\n" + wrapped("Exit status: " + c.exits, 88);
}

void printUsage(std::ostream& out) {
    out << "zr80ctl - " << kSummary << "\n\n" << kDescription << "\nusage: ";
    // The seven blanks are as wide as "usage: ", so the further forms line up below the first.
    for (std::size_t k = 0; k < usageForms().size(); ++k)
        out << (k ? "       " : "") << usageForms()[k] << '\n';
    out << "\ncommands:\n";
    for (const Command& c : commands())
        out << "  " << c.synopsis << '\n';
    out << "\nexit status:\n"
        << kExitStatus << "\nfiles:\n"
        << filesText() << "\nexamples:\n"
        << kExamples;
}

// Expects the command's name in raw[0] and the device options already taken out. Sorts the rest
// into flags, options with a value and positional arguments; they may be mixed in any order. The
// number of positional arguments can only be judged after the loop.
Args parseArgs(const Command& cmd, const std::vector<std::string>& raw) {
    Args a;
    a.command = cmd.name;
    for (std::size_t k = 1; k < raw.size(); ++k) {
        const std::string& s = raw[k];
        // A single "-" and a dash followed by a digit count as positional. So "cells -5" is not
        // called an unknown option; it reaches parseIndex, which explains what a cell range looks
        // like.
        if (s.size() > 1 && s[0] == '-' && !(s[1] >= '0' && s[1] <= '9')) {
            if (std::find(cmd.options.begin(), cmd.options.end(), s) != cmd.options.end()) {
                // The next argument is taken as the value whatever it looks like, even with a dash
                // in front; only a missing one is an error.
                if (k + 1 == raw.size())
                    throw UsageError(cmd.name + ": option " + s +
                                     " needs a value; usage: zr80ctl " + cmd.synopsis);
                // emplace() does not replace an existing entry and reports that in `second`, which
                // is how a repeated option is noticed.
                if (!a.options.emplace(s, raw[k + 1]).second)
                    throw UsageError(cmd.name + ": option " + s + " given twice");
                // Skips the value, which would otherwise be read as an argument of its own in the
                // next round.
                ++k;
                continue;
            }
            if (std::find(cmd.flags.begin(), cmd.flags.end(), s) == cmd.flags.end())
                throw UsageError(cmd.name + ": unknown option " + s + " (see zr80ctl " + cmd.name +
                                 " --help)");
            a.flags.insert(s);
        } else {
            a.positional.push_back(s);
        }
    }
    if (a.positional.size() < cmd.minPositional)
        throw UsageError(cmd.name + ": missing argument; usage: zr80ctl " + cmd.synopsis);
    // There is at least one argument more than allowed, so the index maxPositional exists and is
    // the first surplus one.
    if (a.positional.size() > cmd.maxPositional)
        throw UsageError(cmd.name + ": unexpected argument '" + a.positional[cmd.maxPositional] +
                         "'; usage: zr80ctl " + cmd.synopsis);
    return a;
}

// True for a run whose outcome goes into the log file: one that reaches a
// device or writes a file. What only shows something leaves no line.
bool leavesLogLine(const std::string& command, const Args& args) {
    // The commands listed here write a file or reach a device in every run. edit, report and
    // timing do so only with the option that names an output file, so for them the parsed
    // arguments decide.
    static const std::set<std::string> always{"device",  "doctor",  "read",
                                              "write",   "update",  "new",
                                              "hex2hhx", "hhx2hex", "support-bundle"};
    if (always.count(command)) return true;
    if (command == "edit" || command == "report") return args.option("-o") != nullptr;
    if (command == "timing") return args.option("--svg") != nullptr;
    return false;
}

// An argument as the log's command line shows it: in double quotes when it
// is empty or holds a blank, a tab or a quote (a quote in it as \"), so that
// a file name with a blank stays one argument.
std::string argumentForLog(const std::string& a) {
    // Returned as it is when nothing in it could be misread. "my file.hth" comes back in double
    // quotes, and an empty argument as "", which would otherwise disappear from the line.
    if (!a.empty() && a.find_first_of(" \t\"'") == std::string::npos) return a;
    std::string quoted = "\"";
    for (const char c : a) {
        if (c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The outcome of the run as one line of the log file: the command line, the
// exit code and, on a failure, its reason. The log file never fails a run.
void logOutcome(const std::vector<std::string>& args, int rc, const std::string& failure,
                std::ostream& err) {
    // Uses the arguments as typed, device options included, and not the parsed ones. `failure` is
    // filled only if the command ended by an exception; when a run function returned a status
    // itself, the line carries only the exit code.
    std::string line = "zr80ctl";
    for (const std::string& a : args)
        line += " " + argumentForLog(a);
    line += ": exit " + std::to_string(rc);
    if (!failure.empty()) line += " (" + failure + ")";
    LogFile log(stateDirectoryFromEnvironment(), [&err](const std::string& why) {
        err << "zr80ctl: die Protokolldatei kann nicht geschrieben werden: " << printableText(why)
            << '\n';
    });
    // The escaping is applied to the complete line, so control characters in a file name or a
    // reason cannot split the entry into several lines.
    log.append(printableText(line));
}

}  // namespace

// Builds the page from the same table and texts as the help, so the two agree without extra care.
// The device options are given once in a section of their own and the commands refer to it, while
// commandHelp prints them in full with each command.
ManualPage manualPage() {
    ManualPage page;
    page.program = "zr80ctl";
    page.summary = kSummary;
    page.synopsis = usageForms();
    for (const Command& c : commands())
        page.synopsis.push_back("zr80ctl " + c.synopsis);
    page.sections.push_back({"DESCRIPTION", kDescription});
    // Carries no text of its own: it is the heading above the command sections that the loop adds
    // next, so it has to be pushed before them.
    page.sections.push_back({"COMMANDS", {}});
    for (const Command& c : commands()) {
        std::string text = withoutTrailingNewlines(c.help) + "\n\n";
        if (takesDeviceOptions(c)) text += "It takes the device options (see DEVICE OPTIONS).\n\n";
        page.sections.push_back({c.synopsis, text + wrapped("Exit status: " + c.exits, 88), true});
    }
    page.sections.push_back({"DEVICE OPTIONS",
                             "read, write, update, device, doctor and support-bundle reach the "
                             "device through these options:\n\n" +
                                 deviceOptionLines()});
    page.sections.push_back({"EXIT STATUS", kExitStatus});
    page.sections.push_back({"FILES", filesText()});
    page.sections.push_back({"EXAMPLES", kExamples});
#ifdef _WIN32
    page.sections.push_back({"SEE ALSO", "zr80-config(1)\n"});
#else
    page.sections.push_back({"SEE ALSO", "zr80-config(1), udev(7)\n"});
#endif
    return page;
}

// Handles the help and version forms first, since they need no command, then finds the command,
// parses its arguments, runs it and evaluates the result. A usage error found while parsing
// returns at once without a log entry; everything later passes through the common ending below.
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& errOut,
           bool errIsTerminal) {
    // Sits on the buffer of errOut and watches what passes through. Everything from here on has to
    // be written to `err`; text sent to errOut directly would reach the terminal but not be seen
    // by reasonTold().
    LineWatch errLines(errOut.rdbuf());
    std::ostream err(&errLines);
    if (args.empty()) {
        err << "zr80ctl: missing command (see zr80ctl --help)\n";
        return kExitUsage;
    }
    const auto& list = commands();
    // Returns the end of the list for an unknown name; both callers check for that before they use
    // the result.
    const auto find = [&list](const std::string& name) {
        return std::find_if(list.begin(), list.end(),
                            [&](const Command& c) { return c.name == name; });
    };
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        // help [COMMAND]: the tool's help, or that of one command.
        if (args.size() > 2) {
            err << "zr80ctl: " << args[0] << ": unexpected argument '" << printableText(args[2])
                << "'; usage: zr80ctl help [COMMAND]\n";
            return kExitUsage;
        }
        if (args.size() == 1) {
            printUsage(out);
            return kExitOk;
        }
        const auto c = find(args[1]);
        if (c == list.end()) {
            err << "zr80ctl: help: unknown command '" << printableText(args[1])
                << "' (see zr80ctl --help)\n";
            return kExitUsage;
        }
        out << commandHelp(*c);
        return kExitOk;
    }
    if (args[0] == "--version") {
        if (args.size() > 1) {
            err << "zr80ctl: --version: unexpected argument '" << printableText(args[1]) << "'\n";
            return kExitUsage;
        }
        out << "zr80ctl " << toolVersion() << '\n';
        return kExitOk;
    }
    const auto it = find(args[0]);
    if (it == list.end()) {
        err << "zr80ctl: unknown command '" << printableText(args[0]) << "' (see zr80ctl --help)\n";
        return kExitUsage;
    }
    const bool reachesDevice = takesDeviceOptions(*it);
    // A request for help anywhere after the command wins over everything else, even over wrong or
    // missing arguments, because it is looked for before they are parsed. The search starts behind
    // the command's name, which exists since the empty case has returned above.
    if (std::find_if(args.begin() + 1, args.end(), [](const std::string& a) {
            return a == "--help" || a == "-h";
        }) != args.end()) {
        out << commandHelp(*it);
        return kExitOk;
    }
    Args parsed;
    try {
        // A copy, because takeDeviceOptions changes the list it is given. The original is still
        // needed complete for the log line at the end.
        std::vector<std::string> rest = args;
        setup::DeviceOptions device;
        if (reachesDevice)
            if (const auto bad = setup::takeDeviceOptions(rest, device))
                throw UsageError(it->name + ": " + *bad);
        parsed = parseArgs(*it, rest);
        // Filled in after parseArgs, which returns a fresh Args and would overwrite anything set
        // before. The two pointers lead to local objects of this function, which live until the
        // command has ended.
        parsed.device = device;
        parsed.err = &err;
        parsed.errLines = &errLines;
        parsed.errIsTerminal = errIsTerminal;
    } catch (const UsageError& e) {
        err << "zr80ctl: " << printableText(e.what()) << '\n';
        return kExitUsage;
    }
    int rc = kExitFailure;
    std::string failure;
    try {
        rc = it->run(parsed, out);
    } catch (const UsageError& e) {
        // Comes before the general handler, so a usage error that a command notices only while
        // running still ends with the usage status and not with its troubleExit.
        err << "zr80ctl: " << printableText(e.what()) << '\n';
        rc = kExitUsage;
    } catch (const std::exception& e) {
        // Kept for the log line as well. For check, diff and commission troubleExit is 2, so an
        // unreadable file differs from the answer 1.
        failure = e.what();
        rc = fail(parsed, failure, it->troubleExit);
    }
    // Every failure ends with its reason on stderr; 1 is an answer of the
    // commands that exit 2 for trouble.
    const bool answer = it->troubleExit == kTrouble && rc == kExitFailure;
    // The safety net for a command that returned a failure without having said why. Exit 1 of
    // check with a Fehler is an answer and gets no line; exit 1 of read gets one, unless the last
    // line on stderr already starts with "zr80ctl: read: ". The status itself is not changed.
    if (rc != kExitOk && rc != kExitUsage && !answer && !parsed.reasonTold())
        fail(parsed, "failed (exit status " + std::to_string(rc) + ")", rc);
    // A usage error leaves no entry, since the command did not do its work. For the other outcomes
    // leavesLogLine decides, whether the run succeeded or not.
    if (rc != kExitUsage && leavesLogLine(it->name, parsed)) logOutcome(args, rc, failure, err);
    return rc;
}

}  // namespace zr80::cli
