/*
 * Finds what differs between two configurations and words it as German text. Differ walks the
 * system nodes, then the devices with their modules, and marks the cells it visits. It then sweeps
 * address ranges for differing cells that no node accounted for, so a sweep must follow the nodes
 * of its range. Differences end up as changed nodes, stamped nodes, derived cells or other cells.
 * The header lines of two file texts are compared separately by diffHthHeaders, whose result
 * Differ does not fill in; diffText prints all these lists in a fixed order.
 */
#include "compare/config_diff.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/text_lines.h"
#include "model/address_map.h"
#include "model/cell_codec.h"
#include "model/configuration.h"
#include "model/element_texts.h"
#include "model/layout.h"
#include "model/printable.h"

namespace zr80 {
namespace {

constexpr std::int32_t kAddrFailSafe = kAddrFailSafeCode;
// One past the last slot-length address; two addresses belong to each device.
constexpr std::int32_t kSlotLengthsEnd = kAddrSlotLengths + 2 * kMaxDevices;

// The name of a cell that the timing or the device table fills in, or none.
std::optional<std::string> derivedCellName(std::int32_t a) {
    if (a == kAddrFailSafe) return std::string("Fail-Safe-Code");
    if (a == kAddrRadioFixed1 || a == kAddrRadioFixed2) return std::string("Funk-Festwert");
    // With an even kAddrSlotLengths, offset 4 names device index 2, while offset 5 fails the
    // parity test and gets no name here.
    if (a >= kAddrSlotLengths && a < kSlotLengthsEnd && a % 2 == 0)
        return "Zeitschlitz " + deviceCaption((a - kAddrSlotLengths) / 2);
    // The end is inclusive here, unlike kSlotLengthsEnd. The cells of one row share a name, which
    // lets appendCellLines put neighbours on one line.
    if (a >= kAddrPatternStart && a <= kAddrPatternEnd)
        return "Gerätetabelle " + deviceCaption((a - kAddrPatternStart) / kPatternRowSize);
    return std::nullopt;
}

std::vector<int> indices(const std::vector<NodeDef>& defs) {
    std::vector<int> out;
    out.reserve(defs.size());
    for (const NodeDef& d : defs)
        out.push_back(d.index);
    return out;
}

// Serves a single run(), which moves the result out. `a` is the state before and `b` the state
// after; both are held by reference and must outlive the object.
class Differ {
  public:
    Differ(const Configuration& a, const Configuration& b)
        : a_(a), b_(b), covered_(a.cfgImage.size(), false) {}

    ConfigDiff run() {
        // The root goes in front of its children, so that it can own cells that follow it.
        std::vector<int> system{kNodeSystem};
        for (int i : indices(systemNodeDefs()))
            system.push_back(i);
        compareNodes(system, true);
        for (int d = 0; d < kMaxDevices; ++d)
            compareDevice(d);
        // The system part is swept after the devices, so otherCells is not in address order;
        // otherCellsLine sorts it.
        uncovered(0, kDevicePartStart, true);
        return std::move(diff_);
    }

  private:
    std::int32_t cellA(std::int32_t addr) const {
        return a_.cfgImage[static_cast<std::size_t>(addr)];
    }
    std::int32_t cellB(std::int32_t addr) const {
        return b_.cfgImage[static_cast<std::size_t>(addr)];
    }
    // Guards each use of cellA, cellB and covered_, none of which checks its index. covered_ is as
    // long as a's image, so the test against both images keeps it in range too; cells beyond the
    // shorter image are not compared.
    bool inImage(std::int32_t addr) const {
        return addr >= 0 && static_cast<std::size_t>(addr) < a_.cfgImage.size() &&
               static_cast<std::size_t>(addr) < b_.cfgImage.size();
    }

    // The cells that differ, by the visible node they are shown at.
    using Changes = std::vector<std::pair<int, std::vector<CellDiff>>>;

    // Nodes in creation order: a hidden value belongs to the visible node
    // created before it (an output's Quelle to the output, a threshold to
    // its module). The hidden values of the system part are all computed.
    // The stamped cells of the system part go with their nodes apart.
    void compareNodes(const std::vector<int>& order, bool systemPart) {
        Changes changes;
        Changes stamped;
        int owner = -1;
        for (int i : order) {
            // A node missing on one side leaves its cells unmarked, so the later sweep can still
            // report them.
            if (!a_.inTree(i) || !b_.inTree(i)) continue;
            // a's node supplies the kind and the cell list for both sides. For modules
            // compareDevice has checked first that the kinds agree.
            const TNodeValue& r = a_.nodeValues[static_cast<std::size_t>(i)];
            const bool hidden = r.kind == tWert;
            if (!hidden) owner = i;
            for (std::int32_t addr : nodeCells(r, i)) {
                if (!inImage(addr)) continue;
                // Marked for the sweep only; this loop does not consult it, so a cell that belongs
                // to two nodes is compared at both.
                covered_[static_cast<std::size_t>(addr)] = true;
                if (cellA(addr) == cellB(addr)) continue;
                // A visible node is named by its path, so its cells need no name; a hidden value
                // is shown under its owner and brings its caption along.
                std::string name = hidden ? r.caption : std::string();
                if (r.kind == tRxD) name = "Baudraten-Teiler";
                CellDiff c{addr, cellA(addr), cellB(addr), std::move(name)};
                // Comes before the stamp test: a hidden system value is listed as derived even if
                // its cell is a stamped one.
                if (hidden && systemPart) {
                    diff_.derivedCells.push_back(std::move(c));
                    continue;
                }
                if (owner < 0) continue;
                Changes& to = systemPart && isStampedCell(addr) ? stamped : changes;
                // Comparing with the last entry is enough, because the owner changes only as the
                // walk moves on. If visible node 7 has two differing cells and hidden node 8 after
                // it has one, all three land in one entry for 7; visible node 9 opens the next.
                if (to.empty() || to.back().first != owner)
                    to.emplace_back(owner, std::vector<CellDiff>{});
                to.back().second.push_back(std::move(c));
            }
        }
        nodeDiffs(changes, diff_.nodes);
        nodeDiffs(stamped, diff_.stamped);
    }

    // Turns the collected cells into entries with the path from `b` and the texts of both sides.
    // The cells are moved out, so `changes` is spent afterwards.
    void nodeDiffs(Changes& changes, std::vector<NodeDiff>& out) const {
        for (auto& [node, cells] : changes) {
            NodeDiff n;
            n.node = node;
            n.path = b_.captionPath(node);
            n.before = contentText(a_, node);
            n.after = contentText(b_, node);
            n.cells = std::move(cells);
            out.push_back(std::move(n));
        }
    }

    // A device or module that one side has and the other not, or not of this kind.
    void wholeNode(int node, NodeDiff::Kind kind) {
        // Path and text must come from the side that has the node. The other text stays empty, and
        // no cells are listed.
        const Configuration& has = kind == NodeDiff::Kind::added ? b_ : a_;
        NodeDiff n;
        n.node = node;
        n.kind = kind;
        n.path = has.captionPath(node);
        (kind == NodeDiff::Kind::added ? n.after : n.before) = contentText(has, node);
        diff_.nodes.push_back(std::move(n));
    }

    void compareDevice(int d) {
        const int base = deviceBase(d);
        const bool inA = a_.inTree(base);
        const bool inB = b_.inTree(base);
        if (!inA && !inB) return;
        // A device on one side only gives a single entry; returning before the sweep keeps all its
        // cells from being listed as well.
        if (inA != inB) {
            wholeNode(base, inA ? NodeDiff::Kind::removed : NodeDiff::Kind::added);
            return;
        }
        compareNodes(indices(deviceNodeDefs(d)), false);
        for (int m = 0; m < kSlotsPerDevice; ++m) {
            const int n = slotNode(d, m);
            const std::optional<std::int32_t> kindA = moduleKind(a_, n);
            const std::optional<std::int32_t> kindB = moduleKind(b_, n);
            // Two empty slots compare equal too. Nothing is walked then, and differing cells left
            // in the slot are reported by the sweep below.
            if (kindA == kindB) {
                if (kindA)
                    compareNodes(
                        indices(*kindA == tRxD ? rsModuleNodeDefs(d, m) : moduleNodeDefs(d, m)),
                        false);
                continue;
            }
            // A module swapped for one of another kind is one removed and one
            // added: the same node index means different values in each.
            if (kindA) wholeNode(n, NodeDiff::Kind::removed);
            if (kindB) wholeNode(n, NodeDiff::Kind::added);
            // Must be recorded before the sweep below, which would otherwise list the cells of the
            // swapped module one by one.
            skipped_.emplace_back(slotAddress(d, m), slotAddress(d, m) + kSlotSize);
        }
        // `base`, a node index above, serves as an address here. The sweep starts at
        // kDevicePartStart within the block and takes the cells the nodes left over.
        uncovered(base + kDevicePartStart, base + kBlockSize, false);
    }

    static std::optional<std::int32_t> moduleKind(const Configuration& c, int node) {
        if (!c.inTree(node)) return std::nullopt;
        return c.nodeValues[static_cast<std::size_t>(node)].kind;
    }

    // The ranges are half-open, so the first cell of the following slot is not skipped.
    bool isSkipped(std::int32_t addr) const {
        for (const auto& [from, to] : skipped_)
            if (addr >= from && addr < to) return true;
        return false;
    }

    // Cells of [from, to) that differ and that no compared node covered.
    // The stamped cells count without their nodes no more than with them.
    void uncovered(std::int32_t from, std::int32_t to, bool systemPart) {
        for (std::int32_t addr = from; addr < to; ++addr) {
            // inImage has to stay first: the tests after it index the images and covered_
            // unchecked.
            if (!inImage(addr) || covered_[static_cast<std::size_t>(addr)] ||
                cellA(addr) == cellB(addr) || isSkipped(addr) ||
                (systemPart && isStampedCell(addr)))
                continue;
            // Only system cells are looked up by name; a differing cell in a device's block goes
            // to otherCells without one.
            if (const auto name = systemPart ? derivedCellName(addr) : std::nullopt)
                diff_.derivedCells.push_back({addr, cellA(addr), cellB(addr), *name});
            else
                diff_.otherCells.push_back({addr, cellA(addr), cellB(addr), {}});
        }
    }

    const Configuration& a_;
    const Configuration& b_;
    // By address: true once compareNodes has visited the cell, whether it differed or not.
    std::vector<bool> covered_;
    // Address ranges [from, to) of slots whose module kind differs, collected over all devices.
    std::vector<std::pair<std::int32_t, std::int32_t>> skipped_;
    ConfigDiff diff_;
};

// The "<<<key>>> value" lines of a file's text, up to its first data line:
// each key with its first value, in the order the keys first appear. The
// views point into the text, and only the first kMaxHeaderKeys different keys
// are kept (a configuration file has fourteen), so that a file of nothing
// but header lines costs neither memory nor time in proportion to them.
struct HeaderLines {
    static constexpr std::size_t kMaxHeaderKeys = 1024;
    std::vector<std::string_view> keys;
    std::unordered_map<std::string_view, std::string_view> values;

    // nullptr tells a missing key from one with an empty value. The pointer leads into the map and
    // lasts no longer than it.
    const std::string_view* find(std::string_view key) const {
        const auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    }
};

HeaderLines headerLines(std::string_view text) {
    HeaderLines out;
    LineCursor lines(text);
    for (std::string_view line; lines.next(line);) {
        // The first line starting with '[' ends the header, so later lines that look like keys are
        // not read.
        if (!line.empty() && line[0] == '[') break;
        if (line.substr(0, 3) != "<<<") continue;
        // In "<<<date>>> 5" the close is found at 7: the key is the 4 characters from 3, "date",
        // and the value is " 5", which becomes "5" below. Just one blank is dropped; further ones
        // belong to the value.
        const std::size_t close = line.find(">>>", 3);
        if (close == std::string_view::npos) continue;
        std::string_view value = line.substr(close + 3);
        if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
        const std::string_view key = line.substr(3, close - 3);
        // The first value of a repeated key stays. Once the limit is reached the remaining header
        // lines are still read, but nothing more is stored.
        if (out.keys.size() == HeaderLines::kMaxHeaderKeys || out.values.contains(key)) continue;
        out.keys.push_back(key);
        out.values.emplace(key, value);
    }
    return out;
}

std::string headerName(const std::string& key) {
    static const std::map<std::string, std::string> names{
        {"target", "Produkt"},
        {"type", "Dateiart"},
        {"format", "Format"},
        {"relver", "Version"},
        {"reldate", "Versionsdatum"},
        {"date", "Datum"},
        {"time", "Uhrzeit"},
        {"hthpath", "Konfigurationsordner"},
        {"hhxpath", "Firmwareordner"},
        {"#mainform#state", "Fensterzustand"},
        {"#mainform#top", "Fenster oben"},
        {"#mainform#left", "Fenster links"},
        {"#mainform#height", "Fensterhöhe"},
        {"#mainform#width", "Fensterbreite"},
    };
    const auto it = names.find(key);
    // A key without a German name is shown as it stands in the file; diffText escapes it.
    return it == names.end() ? key : it->second;
}

std::string quoted(const std::string& s) {
    return "\"" + printableText(s) + "\"";
}

// "Slave 1/Grundmodul/Ausgang out2: "..." -> "..." [cells ...]", "+ Slave 3".
std::string nodeLine(const NodeDiff& n) {
    // Added and removed nodes show their path alone, although wholeNode also filled in a text.
    switch (n.kind) {
        case NodeDiff::Kind::added:
            return "+ " + printableText(n.path);
        case NodeDiff::Kind::removed:
            return "- " + printableText(n.path);
        case NodeDiff::Kind::changed:
            break;
    }
    return printableText(n.path) + ": " + quoted(n.before) + " -> " + quoted(n.after) + " " +
           printableText(cellsText(n.cells));
}

// Lines "name [cells ...]" for cells in a row that carry the same name.
void appendCellLines(std::string& out, const std::vector<CellDiff>& cells, const char* indent) {
    for (std::size_t k = 0; k < cells.size();) {
        std::size_t end = k + 1;
        // Runs follow the order of the list, not the addresses: the names A, A, B, A give three
        // lines.
        while (end < cells.size() && cells[end].name == cells[k].name)
            ++end;
        // A copy, because the names are cleared below while the caller's list is const.
        std::vector<CellDiff> run(cells.begin() + static_cast<std::ptrdiff_t>(k),
                                  cells.begin() + static_cast<std::ptrdiff_t>(end));
        // The name stands in front; the cells need not repeat it.
        const std::string name = cells[k].name.empty() ? "Zellen ohne Element" : cells[k].name;
        for (CellDiff& c : run)
            c.name.clear();
        out += indent + printableText(name) + " " + cellsText(run) + "\n";
        k = end;
    }
}

}  // namespace

ConfigDiff diffConfigurations(const Configuration& a, const Configuration& b) {
    return Differ(a, b).run();
}

// Lists the keys of textA in file order, then those found only in textB, so that each key is
// compared once.
std::vector<HeaderDiff> diffHthHeaders(std::string_view textA, std::string_view textB) {
    const HeaderLines linesA = headerLines(textA);
    const HeaderLines linesB = headerLines(textB);
    std::vector<HeaderDiff> out;
    auto compare = [&](std::string_view key) {
        const std::string_view* before = linesA.find(key);
        const std::string_view* after = linesB.find(key);
        // Here `b` means before and `a` after, so `b` comes from textA. A missing key counts as
        // empty: absent on one side and empty on the other is no difference.
        const std::string_view b = before ? *before : std::string_view();
        const std::string_view a = after ? *after : std::string_view();
        // Copied into strings, since the views point into the caller's texts and the result may
        // outlive them.
        if (b != a) out.push_back({headerName(std::string(key)), std::string(b), std::string(a)});
    };
    for (const std::string_view key : linesA.keys)
        compare(key);
    for (const std::string_view key : linesB.keys)
        if (!linesA.find(key)) compare(key);
    return out;
}

// Gives, for example, "[cells 12: 3 -> 5, 13 Name: 0 -> 1]"; an empty list gives "[cells ]".
std::string cellsText(const std::vector<CellDiff>& cells) {
    std::string out = "[cells ";
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const CellDiff& c = cells[k];
        if (k) out += ", ";
        out += std::to_string(c.address);
        if (!c.name.empty()) out += " " + c.name;
        out += ": " + std::to_string(c.before) + " -> " + std::to_string(c.after);
    }
    return out + "]";
}

// Gives addresses without their values. Cells 7, 5, 6, 6 and 9 are sorted and made unique to 5, 6,
// 7, 9 and read "4 weitere Zellen: 5–7, 9".
std::string otherCellsLine(const std::vector<CellDiff>& cells) {
    if (cells.empty()) return {};
    std::vector<std::int32_t> addrs;
    addrs.reserve(cells.size());
    for (const CellDiff& c : cells)
        addrs.push_back(c.address);
    std::sort(addrs.begin(), addrs.end());
    addrs.erase(std::unique(addrs.begin(), addrs.end()), addrs.end());
    std::string out = std::to_string(addrs.size()) +
                      (addrs.size() == 1 ? " weitere Zelle: " : " weitere Zellen: ");
    for (std::size_t k = 0; k < addrs.size();) {
        std::size_t end = k + 1;
        // Relies on the sorting and on the removal of duplicates above: a repeated address would
        // break a run in two.
        while (end < addrs.size() && addrs[end] == addrs[end - 1] + 1)
            ++end;
        if (k) out += ", ";
        out += std::to_string(addrs[k]);
        if (end - k > 1) out += "–" + std::to_string(addrs[end - 1]);
        k = end;
    }
    return out;
}

// Empty lists leave out their captions as well, so a diff without any entries gives an empty
// string. Changed nodes and other cells stand first without a caption; the derived, stamped and
// header sections follow, indented.
std::string diffText(const ConfigDiff& diff) {
    std::string out;
    for (const NodeDiff& n : diff.nodes)
        out += nodeLine(n) + "\n";
    if (!diff.otherCells.empty()) out += otherCellsLine(diff.otherCells) + "\n";
    if (!diff.derivedCells.empty()) {
        out += std::string(kDerivedCaption) + "\n";
        appendCellLines(out, diff.derivedCells, "  ");
    }
    if (!diff.stamped.empty()) {
        out += std::string(kStampedCaption) + "\n";
        for (const NodeDiff& n : diff.stamped)
            out += "  " + nodeLine(n) + "\n";
    }
    if (!diff.header.empty()) {
        out += std::string(kHeaderCaption) + "\n";
        for (const HeaderDiff& h : diff.header)
            out += "  " + printableText(h.what) + ": " + quoted(h.before) + " -> " +
                   quoted(h.after) + "\n";
    }
    return out;
}

}  // namespace zr80
