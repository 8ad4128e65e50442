#pragma once

#include <string>
#include <string_view>

#include "slotplan/slot_plan_drawing.h"

namespace zr80 {

// The drawing as a standalone SVG 1.1 document, hover texts as <title>.
std::string slotPlanSvg(const SlotPlanDrawing& drawing);

// Text as XML character data or attribute value: control characters and
// invalid UTF-8 as \xNN, the five markup characters as entities. Line
// breaks stay when multiline is set.
std::string xmlEscaped(std::string_view text, bool multiline = false);

}  // namespace zr80
