#pragma once

#include <cstdint>
#include <span>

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

}  // namespace zr80
