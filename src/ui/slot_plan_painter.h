#pragma once

#include "slotplan/slot_plan_drawing.h"

class QPainter;

namespace zr80::ui {

// Draws the slot plan's primitives in the painter's coordinates, one unit
// a pixel of the drawing: the window and a printed page show the same picture.
void paintSlotPlan(QPainter& painter, const SlotPlanDrawing& drawing);

}  // namespace zr80::ui
