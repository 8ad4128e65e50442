#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zr80 {

// A setting kept as text that must hold a whole number (a frequency, the
// spreading factor) but does not: the tree and the radio timing cannot be
// built from such an image.
struct DamagedText {
    int node = 0;
    std::string setting;  // the node's caption
    std::int32_t firstCell = 0;
    std::int32_t lastCell = 0;
    std::string text;  // as the cells hold it, unescaped
};

// Every such setting of the image, in node order; empty for a sound image.
std::vector<DamagedText> damagedNumberTexts(std::span<const std::int32_t> image);

// One line naming the setting, its cells and the value, escaped:
// Einstellung "SF" (Zellen 54 bis 55) enthält keine Zahl: "sf\x01 "
std::string describeDamagedText(const DamagedText& d);

// Puts the setting's default text back into its cells.
void restoreDefaultText(std::span<std::int32_t> image, const DamagedText& d);

}  // namespace zr80
