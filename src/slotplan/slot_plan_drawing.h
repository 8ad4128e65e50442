#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zr80 {

struct SlotPlan;

// What a primitive of the picture stands for, so that its users (the SVG
// writer, the painter, the tests) can find it without reading colours.
enum class SlotPlanKind {
    background,   // the white sheet
    title,        // "Funkzyklus 216 ms"
    offset,       // band of F_offsetTimeslot at the start of the cycle
    offsetLabel,  // "Versatz 14 ms"
    axis,         // axis line and tick marks
    tickLabel,    // numbers on the axis
    cycleEnd,     // line and number at the end of the cycle
    grid,         // light vertical lines through the rows
    row,          // the row's band behind label and slot, carries the row's numbers
    label,        // "Master", "Slave 1"
    name,         // the device name beside its label
    ownAir,       // air time for the device's own data
    repeatAir,    // air time for the data it repeats for others
    guard,        // rest of the slot after the transmission
    slot,         // frame of the whole slot
    slotNote,     // slot length beside the slot ("108 ms"), and its white backing
    marker,       // "nur Empfänger", the note on a slot that does not fit its cell
    legend,       // swatches and texts of the legend
    note,         // a text in place of the rows when there are none
};

struct SlotPlanColor {
    std::uint8_t r = 0, g = 0, b = 0;
    std::uint8_t a = 255;  // 0 draws nothing
    bool operator==(const SlotPlanColor&) const = default;
};

// Box at (x, y) with its top-left corner, in pixels.
struct SlotPlanRect {
    double x = 0, y = 0, width = 0, height = 0;
    SlotPlanColor fill{0, 0, 0, 0};
    SlotPlanColor stroke{0, 0, 0, 0};
    double strokeWidth = 0;
    bool dashed = false;
    bool hatched = false;  // diagonal lines in hatchColor over the fill
    SlotPlanColor hatchColor{0, 0, 0, 0};
};

struct SlotPlanLine {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    SlotPlanColor color;
    double width = 1;
    bool dashed = false;
};

enum class SlotPlanAnchor { start, middle, end };

// Text standing on its baseline y; x is its start, middle or end.
struct SlotPlanText {
    double x = 0, y = 0;
    std::string text;  // UTF-8, free of control characters
    SlotPlanAnchor anchor = SlotPlanAnchor::start;
    double size = 12;  // font size in px
    bool bold = false;
    SlotPlanColor color;
    // Above 0: the room the text has from x (anchored at its start). The
    // width of a text is only estimated without its font, so a writer that
    // cannot measure clips the text there, and one that can shortens it.
    double maxWidth = 0;
};

struct SlotPlanItem {
    SlotPlanKind kind = SlotPlanKind::background;
    int device = -1;    // the row's device; -1 for what belongs to the whole picture
    std::string hover;  // tooltip, lines separated by '\n'; empty for none
    std::variant<SlotPlanRect, SlotPlanLine, SlotPlanText> shape;
};

// Box of a text in pixels, by estimate.
struct SlotPlanBox {
    double x = 0, y = 0, width = 0, height = 0;
};

// The slot plan laid out once, in drawing order, for every output to draw
// alike. A time t in ms lies at x = originX + t * msToPx.
struct SlotPlanDrawing {
    double width = 0;
    double height = 0;
    double originX = 0;
    double msToPx = 0;
    double rowHeight = 0;
    std::vector<SlotPlanItem> items;

    std::vector<const SlotPlanItem*> itemsOf(SlotPlanKind kind, int device = -2) const;
    // Hover text of the topmost item under the point, empty when none has one.
    std::string hoverAt(double x, double y) const;
};

// The picture of one radio cycle for a drawing width in px.
SlotPlanDrawing layoutSlotPlan(const SlotPlan& plan, double width = 960);

// Width of a text as the layout estimates it without a font: every
// character 0.6 of the font size, bold ones a little more.
double estimatedTextWidth(std::string_view utf8, double size, bool bold = false);
SlotPlanBox textBox(const SlotPlanText& text);

}  // namespace zr80
