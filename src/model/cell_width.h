#pragma once

// What a device's configuration page can hold. Its flash keeps 16 bits at an
// even address and 8 bits at an odd one; the image holds 32 bits in every
// cell. A value beyond a cell's width would reach the device cut (70000 as
// 4464) or fail the read-back after the write, so no such image is written.

#include <cstdint>
#include <string>
#include <vector>

namespace zr80 {

class Configuration;

// The largest value the device keeps at `address`: 65535 or 255.
std::int32_t deviceCellMax(std::int32_t address);

// A cell that a write sends and that the device cannot hold.
struct CellTooWide {
    std::int32_t address = 0;
    std::int32_t value = 0;
    int device = -1;  // whose part it lies in; -1: the system part every device receives
    int node = -1;    // the node whose value it holds; -1 when none does
};

// The cells that a write of device `device` sends as the image holds them,
// and that do not fit: the system part of the transfer block (0..383) and
// the device part (384..2047) of the device's block, in address order. Not
// among them: the version cells, which keep major × 65536 + minor and travel
// as their low 16 bits by design, and the device table, which the write lays
// anew byte by byte from the tree. Needs a built tree for `node`.
std::vector<CellTooWide> cellsTooWide(const Configuration& cfg, int device);

// The same for every write the system allows: the system part once, then
// each device of the tree in turn.
std::vector<CellTooWide> cellsTooWide(const Configuration& cfg);

// "Zelle 2434 (Master/Grundmodul/Schwelle On) enthält 70000; das Gerät
// speichert an dieser Adresse nur 16 Bit (0 bis 65535)", escaped. The
// parenthesis names the node holding the cell, or the device whose part it
// lies in; none for a system cell without a node, nor when `withPath` is
// false.
std::string describeCellTooWide(const Configuration& cfg, const CellTooWide& c,
                                bool withPath = true);

// What follows for the write: "so lässt sich kein Gerät beschreiben" for
// the system part, else 'so lässt sich "Slave 1" nicht beschreiben'.
std::string cellTooWideConsequence(const Configuration& cfg, const CellTooWide& c);

}  // namespace zr80
