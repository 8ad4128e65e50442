#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/constants.h"

namespace zr80 {

using Pattern = std::array<std::array<std::int32_t, kPatternWidth>, kMaxDevices>;

// A radio system's configuration as plain data: the image a file holds and a
// device receives, the device table read from it and the slot plan computed
// from both. It copies and compares as a value; the tree that shows and
// edits it lies over it (Configuration).
struct SystemImage {
    std::vector<std::int32_t> cfgImage = std::vector<std::int32_t>(kImageSize, 0);
    Pattern pattern{};
    int anzahlGeraete = 0;
    std::array<std::uint16_t, kMaxDevices> timeslot{};

    bool operator==(const SystemImage&) const = default;
};

}  // namespace zr80
