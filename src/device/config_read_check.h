#pragma once

// What a configuration read from a device looks like before it is taken:
// a write that stopped half-way leaves erased flash where data belong, and
// the tree built from it would carry names of 0xFF bytes and nonsense
// timing. Such a read is damaged; values outside their ranges are not (an
// older tool may have set them) and only earn a warning.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/configuration.h"

namespace zr80::device {

// A run of this many erased addresses or more is no configuration.
inline constexpr int kErasedRunLimit = 64;

// Why the configuration area's words (2048, as read from flash address
// 0x12800 on) are damaged; empty when they are not. `image` is the whole
// configuration image with those words in place, for the number texts.
std::vector<std::string> configurationDamage(std::span<const std::int32_t> words,
                                             std::span<const std::int32_t> image);

// Values of device `device` (and of the system part) outside the limits of
// their nodes, one line each; at most `limit` lines.
std::vector<std::string> valuesOutOfRange(const Configuration& cfg, int device,
                                          std::size_t limit = 10);

}  // namespace zr80::device
