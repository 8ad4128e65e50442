#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/node_value.h"

namespace zr80 {

// How a node's value is laid into the image (flash word packing: an even
// address holds 16 bits, an odd address 8 bits, little-endian across
// consecutive addresses). Kinds without storage write and read nothing, as
// do lengths outside a kind's range. Cells outside the image are skipped.

// Writes nv.value / nv.text into the image by nv.kind.
void encodeNode(std::span<std::int32_t> image, const TNodeValue& nv);

// Reads nv.value / nv.text back from the image by nv.kind. A tZahlText whose
// cells hold no whole number (after the default-text substitution) raises
// EConvertError and leaves nv unchanged.
void decodeNode(std::span<const std::int32_t> image, TNodeValue& nv);

// The image cells that node `index`'s value lives in, by its kind: the byte
// kinds over their length, a whole-cell kind its one cell, a date its two,
// the repeater mask its two halves, a combination its eight cells and an
// RS232/RS485 module the baud-rate divisor that goes with its baud rate.
// Empty for kinds that store nothing and lengths outside a kind's range.
std::vector<std::int32_t> nodeCells(const TNodeValue& nv, int index);

}  // namespace zr80
