#pragma once

#include <cstdint>
#include <string>

namespace zr80 {

// Node kinds; the code is what the kind is known by in files and tools.
enum TNodeKind : std::int32_t {
    tGruppe = 0,
    tWert = 1,
    tText = 2,
    tZahl = 3,
    tZahlText = 4,
    tComboT = 5,
    tComboI = 6,
    tDatum = 7,
    tVersion = 8,
    tModul = 9,
    tEingang = 11,
    tAusgang = 12,
    tKombination = 13,
    tRepeater = 14,
    tSonderfunktion = 15,
    tRxD = 16,
    tRxDzusatz = 17,
};

inline constexpr int kNoTreeNode = -1;

// One record per node index. `value` holds the raw quantity before setData
// and the displayed quantity (raw x factor) after getData.
struct TNodeValue {
    std::string caption;
    std::string description;
    std::int32_t addr = 0;
    bool editable = false;
    std::int32_t kind = tGruppe;
    std::string defText;
    std::int32_t defValue = 0;
    std::string text;
    std::int32_t value = 0;
    std::int32_t len = 0;
    std::int32_t siblingIndex = 0;
    std::int32_t aindex = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::string unit;
    std::int32_t factor = 1;
    // The tree node that shows this record; tree nodes are keyed by node
    // index, so this is the index itself while the node is in the tree.
    std::int32_t node = kNoTreeNode;
};

}  // namespace zr80
