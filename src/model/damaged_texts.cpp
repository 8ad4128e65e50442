/*
 * Finds system settings whose text should hold a whole number but does not, describes them for the
 * operator and puts their defaults back. The search and the repair use temporary records built
 * from the node definitions and touch only the image, so they need no tree and update none.
 */
#include "model/damaged_texts.h"

#include "model/address_map.h"
#include "model/cell_codec.h"
#include "model/layout.h"
#include "model/printable.h"
#include "model/str_to_int.h"

namespace zr80 {
namespace {

TNodeValue recordOf(const NodeDef& def) {
    TNodeValue r;
    r.caption = def.caption;
    r.addr = def.addr;
    r.kind = def.kind;
    r.len = def.len;
    r.text = r.defText = def.defText;
    return r;
}

// The cells `len` bytes from `addr` occupy: two bytes per even address, one
// per odd one, as the image packs them.
std::int32_t lastCellOf(std::int32_t addr, std::int32_t len) {
    // From address 54, three bytes end at cell 55 (2 + 1). Four bytes need cell 56 as well, though
    // only half of it is used.
    std::int32_t a = addr;
    for (std::int32_t bytes = 0;; ++a) {
        bytes += a % 2 == 0 ? 2 : 1;
        if (bytes >= len) return a;
    }
}

void check(std::span<const std::int32_t> image, const NodeDef& def, std::vector<DamagedText>& out) {
    TNodeValue r = recordOf(def);
    std::string number;
    std::string held;
    if (def.kind == tZahlText) {
        // Read as plain text; an empty text stands for the default.
        r.kind = tText;
        // Decoded as tZahlText, the very texts looked for here would raise EConvertError.
        decodeNode(image, r);
        held = r.text;
        number = held.empty() ? r.defText : held;
    } else if (def.index == kNodeSF) {
        // "sf9 ": the number follows the first two characters.
        decodeNode(image, r);
        held = r.text;
        // The length test keeps substr from throwing on a text of fewer than two characters.
        number = trim(held.size() > 2 ? std::string_view(held).substr(2) : std::string_view());
    } else {
        return;
    }
    std::int32_t v = 0;
    if (tryStrToInt(number, v)) return;
    out.push_back({def.index, def.caption, def.addr, lastCellOf(def.addr, def.len), held});
}

}  // namespace

std::vector<DamagedText> damagedNumberTexts(std::span<const std::int32_t> image) {
    std::vector<DamagedText> out;
    for (const NodeDef& def : systemNodeDefs())
        check(image, def, out);
    return out;
}

void restoreDefaultText(std::span<std::int32_t> image, const DamagedText& d) {
    for (const NodeDef& def : systemNodeDefs()) {
        if (def.index != d.node) continue;
        // The record keeps the definition's own kind here. A node without a definition leaves the
        // image unchanged.
        encodeNode(image, recordOf(def));
        return;
    }
}

std::string describeDamagedText(const DamagedText& d) {
    const std::string cells = d.firstCell == d.lastCell ? "Zelle " + std::to_string(d.firstCell)
                                                        : "Zellen " + std::to_string(d.firstCell) +
                                                              " bis " + std::to_string(d.lastCell);
    return "Einstellung \"" + d.setting + "\" (" + cells + ") enthält keine Zahl: \"" +
           printableText(d.text) + "\"";
}

}  // namespace zr80
