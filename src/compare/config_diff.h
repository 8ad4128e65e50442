#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zr80 {

class Configuration;

// One image cell that differs. `name` says which value it holds when that is
// not the reported node's own value (a hidden value such as "Quelle", a
// slot length); empty for the node's own cells and for cells nobody names.
struct CellDiff {
    std::int32_t address = 0;
    std::int32_t before = 0;
    std::int32_t after = 0;
    std::string name;
    bool operator==(const CellDiff&) const = default;
};

// A visible node whose cells differ, or a device or module that only one
// side has (reported once, at its own node, without its values).
struct NodeDiff {
    enum class Kind { changed, added, removed };
    int node = 0;
    std::string path;             // caption path, "Slave 1/Grundmodul/Ausgang out2"
    std::string before;           // the texts of column "Inhalt"; empty on the side
    std::string after;            // that does not have the node
    std::vector<CellDiff> cells;  // empty for added and removed
    Kind kind = Kind::changed;
};

// A header line of the files that differs: it never counts as a difference,
// as every save rewrites date, time and window placement.
struct HeaderDiff {
    std::string what;  // "Datum", "Fensterbreite", ...
    std::string before;
    std::string after;
    bool operator==(const HeaderDiff&) const = default;
};

// What differs between two configurations. Compared are the system part of
// the transfer block (0..383) and the device part (384..2047) of each device
// both sides have. Not compared: the rest of the transfer block, which only
// holds a copy of the device moved last over USB, and addresses 0..383 of the
// device blocks, which hold copies of the system part that a write replaces.
struct ConfigDiff {
    std::vector<NodeDiff> nodes;
    // Cells the radio timing recomputes from the others (slot lengths,
    // fail-safe code, the hidden F_ values) and the device table, which
    // follows from the tree: they change with the nodes above, never alone
    // after a load.
    std::vector<CellDiff> derivedCells;
    // Cells that differ and that no node covers nor anything recomputes.
    std::vector<CellDiff> otherCells;
    std::vector<HeaderDiff> header;
    // The nodes whose cells every write stamps (isStampedCell: programming
    // date, tool version, detected firmware version): they say when and by
    // what a device was written, so a device that holds exactly a file
    // differs from it there. They do not count.
    std::vector<NodeDiff> stamped;

    // Header differences and stamped cells do not count.
    bool equal() const { return nodes.empty() && derivedCells.empty() && otherCells.empty(); }
};

// Node by node, `a` before and `b` after; both with their trees built and
// their records read (getData) as after a load.
ConfigDiff diffConfigurations(const Configuration& a, const Configuration& b);

// The header lines ("<<<key>>> value") of two configuration files' texts
// that differ, named in German; a line only one file has shows as empty on
// the other side.
std::vector<HeaderDiff> diffHthHeaders(std::string_view textA, std::string_view textB);

// One line per difference, texts escaped for a terminal:
//   Slave 1/Grundmodul/Ausgang out2: "= (dig)Master: in2  --> 1:1" -> "= (dig)Slave1: in2  --> 1:1"
//   [cells 4531 Quelle: 5 -> 6]
//   + Slave 3
//   12 weitere Zellen: 4123–4130, 4132–4135
// then the recomputed cells, the stamped nodes and the header differences
// in sections of their own. Empty when there is no difference at all.
std::string diffText(const ConfigDiff& diff);

// "[cells 4531 Quelle: 5 -> 6, 4533 Element: 1 -> 0]", unescaped.
std::string cellsText(const std::vector<CellDiff>& cells);

// The cells nothing names, by address in runs of neighbours:
// "12 weitere Zellen: 4123–4130, 4132–4135", "1 weitere Zelle: 4140";
// empty for none.
std::string otherCellsLine(const std::vector<CellDiff>& cells);

// The section captions of diffText, for the views that show the same.
inline constexpr const char* kDerivedCaption = "Neu berechnet (folgt aus den Änderungen):";
inline constexpr const char* kStampedCaption = "Beim Schreiben eingetragen (zählen nicht):";
inline constexpr const char* kHeaderCaption = "Kopfdaten (zählen nicht):";

}  // namespace zr80
