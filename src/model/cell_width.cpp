#include "model/cell_width.h"

#include <algorithm>
#include <map>

#include "model/address_map.h"
#include "model/cell_codec.h"
#include "model/configuration.h"
#include "model/layout.h"
#include "model/printable.h"

namespace zr80 {
namespace {

// The version cells of the system part: whole cells by design.
bool versionCell(std::int32_t address) {
    for (const NodeDef& d : systemNodeDefs())
        if (d.kind == tVersion && d.addr == address) return true;
    return false;
}

bool fits(std::int32_t address, std::int32_t value) {
    return value >= 0 && value <= deviceCellMax(address);
}

// Which node holds which cell, for the nodes of the tree from `first` to
// `last` (inclusive); the first node in index order wins.
std::map<std::int32_t, int> cellOwners(const Configuration& cfg, int first, int last) {
    std::map<std::int32_t, int> owners;
    for (int i = std::max(first, 0); i <= last && i < kNodeCount; ++i) {
        if (!cfg.inTree(i)) continue;
        for (std::int32_t a : nodeCells(cfg.nodeValues[static_cast<std::size_t>(i)], i))
            owners.emplace(a, i);
    }
    return owners;
}

// The cells from `from` to `to` (exclusive) that do not fit, with the node
// of each; the owners are looked up only when there is one.
void collect(const Configuration& cfg, std::int32_t from, std::int32_t to, int device,
             int firstNode, int lastNode, std::vector<CellTooWide>& out) {
    std::map<std::int32_t, int> owners;
    bool looked = false;
    for (std::int32_t a = from; a < to; ++a) {
        const std::int32_t v = cfg.cfgImage[static_cast<std::size_t>(a)];
        if (fits(a, v) || versionCell(a)) continue;
        if (!looked) {
            owners = cellOwners(cfg, firstNode, lastNode);
            looked = true;
        }
        const auto owner = owners.find(a);
        out.push_back({a, v, device, owner == owners.end() ? -1 : owner->second});
    }
}

void systemPart(const Configuration& cfg, std::vector<CellTooWide>& out) {
    // The device table (256..383) is laid anew from the tree by every write.
    collect(cfg, 0, kAddrPatternStart, -1, 0, kSystemNodeLimit - 1, out);
}

void devicePart(const Configuration& cfg, int device, std::vector<CellTooWide>& out) {
    if (device < 0 || device >= kMaxDevices) return;
    const int b = deviceBase(device);
    // The two device settings just below the block belong to the device.
    collect(cfg, b + kDevicePartStart, b + kBlockSize, device, b - 2, b + kBlockSize - 1, out);
}

}  // namespace

std::int32_t deviceCellMax(std::int32_t address) {
    return address % 2 == 0 ? 0xFFFF : 0xFF;
}

std::vector<CellTooWide> cellsTooWide(const Configuration& cfg, int device) {
    std::vector<CellTooWide> out;
    systemPart(cfg, out);
    devicePart(cfg, device, out);
    return out;
}

std::vector<CellTooWide> cellsTooWide(const Configuration& cfg) {
    std::vector<CellTooWide> out;
    systemPart(cfg, out);
    for (int d = 0; d < std::clamp(cfg.anzahlGeraete, 0, kMaxTreeDevices); ++d)
        devicePart(cfg, d, out);
    return out;
}

std::string describeCellTooWide(const Configuration& cfg, const CellTooWide& c, bool withPath) {
    std::string where;
    if (withPath && c.node >= 0)
        where = cfg.captionPath(c.node);
    else if (withPath && c.device >= 0 && cfg.inTree(deviceBase(c.device)))
        where = cfg.captionPath(deviceBase(c.device));
    const bool even = c.address % 2 == 0;
    return "Zelle " + std::to_string(c.address) +
           (where.empty() ? std::string() : " (" + printableText(where) + ")") + " enthält " +
           std::to_string(c.value) + "; das Gerät speichert an dieser Adresse nur " +
           (even ? "16 Bit (0 bis 65535)" : "8 Bit (0 bis 255)");
}

std::string cellTooWideConsequence(const Configuration& cfg, const CellTooWide& c) {
    if (c.device < 0) return "so lässt sich kein Gerät beschreiben";
    const int node = deviceBase(c.device);
    const std::string caption = cfg.inTree(node)
                                    ? cfg.nodeValues[static_cast<std::size_t>(node)].caption
                                    : deviceCaption(c.device);
    return "so lässt sich \"" + printableText(caption) + "\" nicht beschreiben";
}

}  // namespace zr80
