/*
 * Turns a slot plan into a flat list of rectangles, lines and texts with final coordinates,
 * colours and hover texts. layoutSlotPlan first settles the geometry: the label column, the time
 * scale, the vertical positions and the legend's line breaks. It then appends items through
 * Builder, so that an item lies over those pushed before it. Texts are measured without a font by
 * estimatedTextWidth, and both the layout and hoverAt rely on that estimate. hoverAt walks the
 * list backwards, so the order of the pushes decides the tooltips as well as the picture.
 */
#include "slotplan/slot_plan_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "model/printable.h"
#include "slotplan/slot_plan.h"

namespace zr80 {
namespace {

// Sizes in px.
constexpr double kMargin = 12;
constexpr double kTitleSize = 14;
constexpr double kLabelSize = 12;
constexpr double kSmallSize = 11;
constexpr double kRowHeight = 22;
constexpr double kBarInset = 4;  // bar above and below inside its row
// When the plot would get narrower than this, the names give up room first; if that is not enough,
// the sheet grows beyond the width asked for.
constexpr double kMinPlotWidth = 120;
constexpr double kMinTickSpacing = 56;
// Rows from which the axis is repeated below them, so that a long plan
// does not have to be scrolled up to read a time.
constexpr std::size_t kRowsForBottomAxis = 12;
// A row with exactly this name is shown as if it had none.
constexpr std::string_view kDefaultDeviceName = "Funkteilnehmer";

constexpr SlotPlanColor kWhite{255, 255, 255};
// Draws nothing, but a rectangle filled with it still counts as a hit in hoverAt.
constexpr SlotPlanColor kNone{0, 0, 0, 0};
constexpr SlotPlanColor kRowShade{243, 245, 248};
constexpr SlotPlanColor kGrid{217, 222, 229};
constexpr SlotPlanColor kAxis{90, 98, 112};
constexpr SlotPlanColor kTickText{58, 66, 80};
constexpr SlotPlanColor kLabelText{29, 36, 48};
constexpr SlotPlanColor kNameText{95, 107, 122};
constexpr SlotPlanColor kOwnAir{43, 108, 176};
constexpr SlotPlanColor kRepeatAir{246, 173, 85};
constexpr SlotPlanColor kRepeatHatch{192, 86, 33};
constexpr SlotPlanColor kGuard{207, 225, 245};
constexpr SlotPlanColor kSlotFrame{44, 82, 130};
constexpr SlotPlanColor kReceiverOnly{107, 70, 193};
constexpr SlotPlanColor kSaturated{197, 48, 48};
// The alpha of 110 lets the shading of the rows show through the band.
constexpr SlotPlanColor kOffsetBand{246, 224, 94, 110};
constexpr SlotPlanColor kOffsetText{151, 90, 22};
constexpr SlotPlanColor kOffsetLine{183, 121, 31};
constexpr SlotPlanColor kNoteText{74, 85, 104};

// Milliseconds as the picture writes them: digits grouped by points from
// five digits on, as a German reader expects them; an axis whose end has
// five digits groups all its numbers alike.
std::string formatMs(std::int64_t v, bool group = false) {
    const bool negative = v < 0;
    // Negating as unsigned gives the right magnitude even for the smallest int64, whose positive
    // counterpart does not fit the signed type.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string digits = std::to_string(magnitude);
    // Points go in from the right, so the positions still to come do not shift: 1234567 becomes
    // 1234.567 and then 1.234.567. 1234 stays as it is unless group is set, and numbers of up to
    // three digits get no point either way.
    if (digits.size() >= 5 || group)
        for (std::size_t i = digits.size(); i > 3; i -= 3)
            digits.insert(i - 3, ".");
    return negative ? "-" + digits : digits;
}

std::string ms(std::int64_t v) {
    return formatMs(v) + " ms";
}

std::string deviceCaption(int d) {
    return d == 0 ? "Master" : "Slave " + std::to_string(d);
}

// Counts the bytes that do not continue a UTF-8 sequence, so "für" gives 3 although it takes 4
// bytes.
std::size_t codePoints(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The longest start of a text that fits the width, cut at a character
// boundary and ended by an ellipsis.
std::string elide(const std::string& text, double size, double maxWidth) {
    if (estimatedTextWidth(text, size) <= maxWidth) return text;
    const std::string dots = "\u2026";
    std::string cut = text;
    // Each round drops one character: end steps back over continuation bytes to the first byte of
    // the sequence, and all from there on goes, so no sequence is split. Blanks now at the end go
    // too, so that none stands before the ellipsis.
    while (!cut.empty()) {
        std::size_t end = cut.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80)
            --end;
        cut.erase(end);
        while (!cut.empty() && cut.back() == ' ')
            cut.pop_back();
        if (estimatedTextWidth(cut + dots, size) <= maxWidth) return cut + dots;
    }
    // Not even one character fits beside the ellipsis. The result is then the ellipsis alone or an
    // empty string, for which the caller draws no item.
    return estimatedTextWidth(dots, size) <= maxWidth ? dots : std::string();
}

// The device name worth showing: none while it is the default one.
std::string shownName(const SlotPlanRow& row) {
    if (row.name.empty() || row.name == kDefaultDeviceName) return {};
    return printableText(row.name);
}

// Tick spacing of 1, 2 or 5 times a power of ten, the smallest whose
// labels keep apart.
std::int64_t tickStep(std::int64_t cycle, double plotWidth, double minSpacing) {
    // The least step in ms whose ticks lie minSpacing px apart. A cycle of 216 ms on 600 px with a
    // spacing of 56 gives 20.16, so 20 is just too small and the step is 50. A cycle of 0 gives 1;
    // the step is never 0, which the loops over the ticks need to advance. plotWidth must be above
    // 0.
    const double wanted = static_cast<double>(cycle) * minSpacing / plotWidth;
    for (std::int64_t power = 1;; power *= 10)
        for (std::int64_t f : {1, 2, 5})
            if (static_cast<double>(f * power) >= wanted) return f * power;
}

// Appends to the drawing it refers to, which must outlive it. There is no sorting afterwards: the
// order of the calls is the order of drawing. Lines take no hover text.
class Builder {
  public:
    explicit Builder(SlotPlanDrawing& d) : d_(d) {}

    void rect(SlotPlanKind kind, int device, const SlotPlanRect& r, std::string hover = {}) {
        d_.items.push_back({kind, device, std::move(hover), r});
    }
    void line(SlotPlanKind kind, int device, const SlotPlanLine& l) {
        d_.items.push_back({kind, device, {}, l});
    }
    void text(SlotPlanKind kind, int device, const SlotPlanText& t, std::string hover = {}) {
        d_.items.push_back({kind, device, std::move(hover), t});
    }

  private:
    SlotPlanDrawing& d_;
};

// Leaves maxWidth at 0, which means no limit; a caller that needs one sets it on the result.
SlotPlanText makeText(double x, double y, std::string s, double size, SlotPlanColor color,
                      SlotPlanAnchor anchor = SlotPlanAnchor::start, bool bold = false) {
    SlotPlanText t;
    t.x = x;
    t.y = y;
    t.text = std::move(s);
    t.size = size;
    t.color = color;
    t.anchor = anchor;
    t.bold = bold;
    return t;
}

// Baseline that centres a line of text of the size on y.
double centredBaseline(double y, double size) {
    // Letters stand mostly above the baseline, so it has to lie below the centre: for size 12 it
    // is 4.2 px below y.
    return y + 0.35 * size;
}

// A caption of the row's own wins over the one made from its device number; the name follows after
// a dash if there is one to show.
std::string rowTitle(const SlotPlanRow& row) {
    const std::string name = shownName(row);
    const std::string caption =
        row.caption.empty() ? deviceCaption(row.device) : printableText(row.caption);
    return name.empty() ? caption : caption + " \u2013 " + name;
}

std::string repeatList(const SlotPlanRow& row) {
    std::string list;
    for (int k : row.repeatsFor)
        list += (list.empty() ? "" : ", ") + deviceCaption(k);
    return list;
}

std::string rowHover(const SlotPlanRow& row) {
    // Widened before subtracting, so that the differences are formed in 64 bits.
    const std::int64_t repeatAir = std::int64_t{row.airMs} - row.ownAirMs;
    const std::int64_t repeatBytes = std::int64_t{row.bytesSent} - row.ownBytes;
    std::string h = rowTitle(row);
    h += "\nBeginn im Funkzyklus: " + ms(row.startMs) + ", Ende: " + ms(row.startMs + row.slotMs);
    h += "\nZeitschlitz: " + ms(row.slotMs);
    h += "\nSendezeit: " + ms(row.airMs);
    if (!row.repeatsFor.empty())
        h += " (eigene Daten " + ms(row.ownAirMs) + ", wiederholte Daten " + ms(repeatAir) + ")";
    h += "\nBytes: " + std::to_string(row.bytesSent);
    if (!row.repeatsFor.empty())
        h += " (eigene " + std::to_string(row.ownBytes) + ", wiederholte " +
             std::to_string(repeatBytes) + ")";
    if (!row.repeatsFor.empty()) h += "\nwiederholt für " + repeatList(row);
    // Left out where the slot is shorter than the transmission, since the difference would be
    // negative; a slot just as long as its transmission shows 0 ms.
    if (row.slotMs >= row.airMs) h += "\nSchutzzeit: " + ms(std::int64_t{row.slotMs} - row.airMs);
    if (row.receiverOnly) h += "\nnur Empfänger";
    if (row.saturated)
        h += "\nZeitschlitz zu lang für seine 16-Bit-Zelle: auf " + ms(row.slotMs) + " begrenzt";
    return h;
}

// The swatch carries only its style; its position and size are set when the legend is drawn.
struct Legend {
    SlotPlanRect swatch;
    std::string text;
};

}  // namespace

// "Master" at size 12 comes to 6 * 12 * 0.6 = 43.2 px, in bold to 46.8. Layout and hit testing
// must both use this function, or texts would be placed by one width and found by another.
double estimatedTextWidth(std::string_view utf8, double size, bool bold) {
    return static_cast<double>(codePoints(utf8)) * size * (bold ? 0.65 : 0.6);
}

// x is moved back to the left edge whatever the anchor. maxWidth is not considered, so the box of
// a clipped text may be wider than what is seen.
SlotPlanBox textBox(const SlotPlanText& t) {
    const double w = estimatedTextWidth(t.text, t.size, t.bold);
    double x = t.x;
    if (t.anchor == SlotPlanAnchor::middle) x -= w / 2;
    if (t.anchor == SlotPlanAnchor::end) x -= w;
    // Ascent about 0.8 of the size above the baseline, descent 0.2 below.
    return {x, t.y - 0.8 * t.size, w, t.size};
}

std::vector<const SlotPlanItem*> SlotPlanDrawing::itemsOf(SlotPlanKind kind, int device) const {
    std::vector<const SlotPlanItem*> out;
    // A device of -2 matches all items, because -1 already stands for the whole picture. The
    // pointers lead into items and hold only until that vector changes or the drawing goes away.
    for (const SlotPlanItem& item : items)
        if (item.kind == kind && (device == -2 || item.device == device)) out.push_back(&item);
    return out;
}

std::string SlotPlanDrawing::hoverAt(double x, double y) const {
    const auto inside = [&](double bx, double by, double bw, double bh) {
        // The edges belong to the box, so at a border shared by two boxes the one drawn later
        // wins.
        return x >= bx && x <= bx + bw && y >= by && y <= by + bh;
    };
    // Backwards, since later items lie on top. An item without a hover text does not hide one
    // below it, and lines are not hit at all.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->hover.empty()) continue;
        if (const auto* r = std::get_if<SlotPlanRect>(&it->shape)) {
            if (inside(r->x, r->y, r->width, r->height)) return it->hover;
        } else if (const auto* t = std::get_if<SlotPlanText>(&it->shape)) {
            const SlotPlanBox b = textBox(*t);
            if (inside(b.x, b.y, b.width, b.height)) return it->hover;
        }
    }
    return {};
}

// The width is a wish: the result may be wider, and its height follows from the rows and the
// legend. The geometry must be complete before the first push, because the sheet comes first in
// the list and needs the final height.
SlotPlanDrawing layoutSlotPlan(const SlotPlan& plan, double width) {
    SlotPlanDrawing d;
    Builder b(d);
    d.rowHeight = kRowHeight;
    const std::size_t rows = plan.rows.size();
    // A negative cycle is laid out like an empty one.
    const std::int64_t cycle = std::max<std::int64_t>(plan.cycleMs, 0);

    // --- label column: captions aligned, names after them, cut to fit ---
    double captionWidth = 0;
    double nameWidth = 0;
    std::vector<std::string> captions, names;
    for (const SlotPlanRow& row : plan.rows) {
        captions.push_back(row.caption.empty() ? deviceCaption(row.device)
                                               : printableText(row.caption));
        names.push_back(shownName(row));
        captionWidth = std::max(captionWidth, estimatedTextWidth(captions.back(), kLabelSize));
        nameWidth = std::max(nameWidth, estimatedTextWidth(names.back(), kLabelSize));
    }
    const std::string unitText = "Zeit in ms";
    // A least width for the captions, 57.6 px, so that the plot does not start further left when
    // all captions are short.
    captionWidth = std::max(captionWidth, estimatedTextWidth("Slave 30", kLabelSize));
    const double nameGap = 8;
    // Names get at most a quarter of the width; longer ones end in "…".
    double nameRoom = nameWidth > 0 ? std::min(nameWidth, std::max(60.0, width * 0.25)) : 0;
    const std::string cycleLabel = formatMs(cycle);
    const double tickLabelHalf = estimatedTextWidth(cycleLabel, kSmallSize, true) / 2;
    // The cycle's end label is centred on the right end of the plot, so half of it needs room
    // beyond.
    const double rightMargin = kMargin + tickLabelHalf;
    // Left edge of the plot for a given room for names. The column must also hold the axis unit,
    // which ends 14 px before the plot. Without names and with short captions the unit decides: 12
    // + 66 + 14 = 92.
    const auto originFor = [&](double room) {
        const double labels = captionWidth + (room > 0 ? nameGap + room : 0);
        return kMargin + std::max(labels, estimatedTextWidth(unitText, kSmallSize)) + 14;
    };
    double originX = originFor(nameRoom);
    // The names shrink so that the plot keeps its least width. With a width of 300, a cycle of 216
    // and 75 px of names the plot would get 110.7 px; the names are cut to 57.3 px and the plot
    // gets 128.4. It may exceed 120 because originFor(0) can include slack that the unit text
    // needs and the names then fill.
    if (width - originX - rightMargin < kMinPlotWidth && nameRoom > 0) {
        nameRoom = std::max(0.0, width - rightMargin - kMinPlotWidth - originFor(0) - nameGap);
        originX = originFor(nameRoom);
    }
    // If the plot is still too narrow without names, the sheet becomes wider than asked for. From
    // here on d.width counts, not width.
    d.width = std::max(width, originX + kMinPlotWidth + rightMargin);
    const double plotWidth = d.width - originX - rightMargin;
    const double plotRight = originX + plotWidth;
    d.originX = originX;
    // At least 1 ms, so that an empty cycle does not divide by zero.
    d.msToPx = plotWidth / static_cast<double>(std::max<std::int64_t>(cycle, 1));
    const auto xAt = [&](std::int64_t t) { return originX + static_cast<double>(t) * d.msToPx; };

    // --- vertical plan ---
    const double titleBaseline = kMargin + kTitleSize;
    const double headerTop = titleBaseline + 10;
    const double offsetBaseline = headerTop + kSmallSize;
    const double tickBaseline = offsetBaseline + 6 + kSmallSize;
    const double axisY = tickBaseline + 5;
    const double rowsTop = axisY + 4;
    // Without rows the height of one is kept for the note that takes their place.
    const double rowsBottom =
        rowsTop + kRowHeight * static_cast<double>(std::max<std::size_t>(rows, 1));
    const bool bottomAxis = rows >= kRowsForBottomAxis;
    const double bottomTickBaseline = rowsBottom + 4 + kSmallSize;
    // Room for the lower axis is left only when it is drawn; both depend on bottomAxis.
    const double legendTop = (bottomAxis ? bottomTickBaseline + 6 : rowsBottom) + 14;

    // The legend flows in lines; its height decides the picture's height.
    std::vector<Legend> legend;
    {
        SlotPlanRect own;
        own.fill = kOwnAir;
        legend.push_back({own, "Sendezeit eigene Daten"});
        SlotPlanRect rep;
        rep.fill = kRepeatAir;
        rep.hatched = true;
        rep.hatchColor = kRepeatHatch;
        legend.push_back({rep, "Sendezeit wiederholte Daten"});
        SlotPlanRect guard;
        guard.fill = kGuard;
        guard.stroke = kSlotFrame;
        guard.strokeWidth = 1;
        legend.push_back({guard, "Rest des Zeitschlitzes"});
        SlotPlanRect off;
        off.fill = kOffsetBand;
        off.stroke = kOffsetLine;
        off.strokeWidth = 1;
        legend.push_back({off, "Versatz vor dem ersten Zeitschlitz"});
        // The marks for special slots are explained only if some row has one, which keeps the
        // legend short.
        if (std::any_of(plan.rows.begin(), plan.rows.end(),
                        [](const SlotPlanRow& r) { return r.receiverOnly; })) {
            SlotPlanRect rx;
            rx.fill = kGuard;
            rx.stroke = kReceiverOnly;
            rx.strokeWidth = 1.5;
            rx.dashed = true;
            legend.push_back({rx, "nur Empfänger"});
        }
        if (std::any_of(plan.rows.begin(), plan.rows.end(),
                        [](const SlotPlanRow& r) { return r.saturated; })) {
            SlotPlanRect sat;
            sat.fill = kGuard;
            sat.stroke = kSaturated;
            sat.strokeWidth = 2;
            legend.push_back({sat, "Zeitschlitz zu lang, begrenzt"});
        }
    }
    const double swatchW = 18, swatchH = 10, legendLine = 18;
    struct Placed {
        double x, baseline;
    };
    std::vector<Placed> placed;
    {
        double x = kMargin, baseline = legendTop + kSmallSize;
        for (const Legend& l : legend) {
            const double w = swatchW + 6 + estimatedTextWidth(l.text, kSmallSize);
            // The test for x > kMargin keeps an entry that is wider than the sheet from leaving an
            // empty line before it; it simply stands alone. The first entry takes 18 + 6 + 145.2
            // px, so the second one starts at 12 + 169.2 + 18 = 199.2.
            if (x > kMargin && x + w > d.width - kMargin) {
                x = kMargin;
                baseline += legendLine;
            }
            placed.push_back({x, baseline});
            x += w + 18;
        }
        // Follows from the last baseline, so each further line of the legend adds 18 px.
        d.height = baseline + 4 + kMargin;
    }

    // --- sheet and title ---
    SlotPlanRect sheet;
    sheet.width = d.width;
    sheet.height = d.height;
    sheet.fill = kWhite;
    b.rect(SlotPlanKind::background, -1, sheet);

    // The title, then why the device counts another cycle, then the count
    // of devices, as far as the width takes them.
    const bool cycleCapped = plan.cycleCellMs != cycle && !plan.rows.empty();
    const std::string titleHover = "Funkzyklus: Summe aller Zeitschlitze " + ms(cycle) +
                                   "\nFunkzyklus-Dauer im Gerät: " + ms(plan.cycleCellMs) +
                                   "\nMeldeintervall: " + ms(plan.meldeintervallMs);
    const SlotPlanText titleText =
        makeText(kMargin, titleBaseline, "Funkzyklus " + ms(cycle), kTitleSize,
                 cycleCapped ? kSaturated : kLabelText, SlotPlanAnchor::start, true);
    b.text(SlotPlanKind::title, -1, titleText, titleHover);
    double titleEnd = textBox(titleText).x + textBox(titleText).width;
    if (cycleCapped) {
        const SlotPlanText capped = makeText(
            titleEnd + 8, titleBaseline,
            "\u2013 im Gerät auf " + ms(plan.cycleCellMs) + " begrenzt", kLabelSize, kSaturated);
        // Where the note does not fit it is dropped; the red title and its hover still tell of the
        // limit.
        if (textBox(capped).x + textBox(capped).width <= d.width - kMargin) {
            b.text(SlotPlanKind::title, -1, capped, titleHover);
            titleEnd = textBox(capped).x + textBox(capped).width;
        }
    }
    const SlotPlanText countText =
        makeText(d.width - kMargin, titleBaseline, std::to_string(rows) + " Teilnehmer", kLabelSize,
                 kNameText, SlotPlanAnchor::end);
    // Needs more than 16 px of air after whatever stands to its left, else the count is left out.
    if (titleEnd + 16 < textBox(countText).x) b.text(SlotPlanKind::title, -1, countText);

    // --- rows' bands, behind everything of the plot ---
    for (std::size_t i = 0; i < rows; ++i) {
        const SlotPlanRow& row = plan.rows[i];
        SlotPlanRect band;
        band.x = kMargin / 2;
        band.y = rowsTop + kRowHeight * static_cast<double>(i);
        band.width = d.width - kMargin;
        band.height = kRowHeight;
        band.fill = i % 2 == 1 ? kRowShade : kWhite;
        b.rect(SlotPlanKind::row, row.device, band, rowHover(row));
    }

    // --- offset band from the axis down through all rows ---
    const std::int64_t offsetMs = std::max<std::int32_t>(plan.offsetTimeslotMs, 0);
    const double offsetRight = std::min(xAt(offsetMs), plotRight);
    const std::string offsetHover =
        "Versatz vor dem ersten Zeitschlitz: " + ms(plan.offsetTimeslotMs);
    {
        SlotPlanRect band;
        band.x = originX;
        band.y = headerTop;
        band.width = offsetRight - originX;
        band.height = rowsBottom - headerTop;
        band.fill = kOffsetBand;
        b.rect(SlotPlanKind::offset, -1, band, offsetHover);
        b.text(SlotPlanKind::offsetLabel, -1,
               makeText(originX + 3, offsetBaseline, "Versatz " + ms(plan.offsetTimeslotMs),
                        kSmallSize, kOffsetText, SlotPlanAnchor::start, true),
               offsetHover);
    }

    // --- time axis: ticks, grid, the cycle's end ---
    const double minSpacing =
        std::max(kMinTickSpacing, estimatedTextWidth(cycleLabel, kSmallSize, true) + 14);
    // The bold end label is the longest number on the axis, so its width plus 14 px sets the
    // spacing where that exceeds 56.
    const std::int64_t step = tickStep(cycle, plotWidth, minSpacing);
    const bool groupTicks = cycleLabel.find('.') != std::string::npos;
    const SlotPlanText endLabel = makeText(plotRight, tickBaseline, cycleLabel, kSmallSize,
                                           kLabelText, SlotPlanAnchor::middle, true);
    const SlotPlanBox endBox = textBox(endLabel);
    // Used for the upper and the lower axis. Of endBox only the x is used, which is the same for
    // both, so it need not be computed again for the other baseline.
    const auto axisAt = [&](double y, double baseline, double tickFrom, double tickTo) {
        b.line(SlotPlanKind::axis, -1, {originX, y, plotRight, y, kAxis, 1, false});
        // The second condition lets an empty cycle have its one tick at 0.
        for (std::int64_t t = 0; t < cycle || (t == 0 && cycle == 0); t += step) {
            const double x = xAt(t);
            b.line(SlotPlanKind::axis, -1, {x, tickFrom, x, tickTo, kAxis, 1, false});
            SlotPlanText label = makeText(x, baseline, formatMs(t, groupTicks), kSmallSize,
                                          kTickText, SlotPlanAnchor::middle);
            // The tick mark stays even where its number is dropped. At 4.1 px per ms the tick 200
            // of a cycle of 205 lies 20.6 px before the end, but the halves of both labels and the
            // gap of 6 take 26.6, so only 205 is written.
            const SlotPlanBox box = textBox(label);
            // The cycle's end is labelled in bold; a tick too close to it gives way.
            if (cycle > 0 && box.x + box.width + 6 > endBox.x) continue;
            b.text(SlotPlanKind::tickLabel, -1, label);
            if (cycle == 0) break;
        }
        if (cycle > 0) {
            SlotPlanText end = endLabel;
            end.y = baseline;
            b.text(SlotPlanKind::cycleEnd, -1, end, titleHover);
        }
    };
    // Starts at the first step, since the left bound of the plot has its own line. Drawn before
    // the bars, so that they cover it.
    for (std::int64_t t = step; t < cycle; t += step)
        b.line(SlotPlanKind::grid, -1, {xAt(t), axisY, xAt(t), rowsBottom, kGrid, 1, false});
    // The marks point up to the numbers here and down at the lower axis.
    axisAt(axisY, tickBaseline, axisY - 4, axisY);
    b.text(
        SlotPlanKind::axis, -1,
        makeText(originX - 14, tickBaseline, unitText, kSmallSize, kNameText, SlotPlanAnchor::end));
    if (bottomAxis) {
        axisAt(rowsBottom, bottomTickBaseline, rowsBottom, rowsBottom + 4);
        b.text(SlotPlanKind::axis, -1,
               makeText(originX - 14, bottomTickBaseline, unitText, kSmallSize, kNameText,
                        SlotPlanAnchor::end));
    }
    // The start and the end of the cycle bound the plot.
    b.line(SlotPlanKind::cycleEnd, -1, {originX, axisY, originX, rowsBottom, kAxis, 1, false});
    if (cycle > 0)
        b.line(SlotPlanKind::cycleEnd, -1,
               {plotRight, axisY, plotRight, rowsBottom, kAxis, 1, false});

    if (rows == 0)
        b.text(SlotPlanKind::note, -1,
               makeText(originX + 8, centredBaseline(rowsTop + kRowHeight / 2, kLabelSize),
                        "Keine Teilnehmer im System", kLabelSize, kNameText));

    // --- a row per device ---
    const double nameX = kMargin + captionWidth + nameGap;
    for (std::size_t i = 0; i < rows; ++i) {
        const SlotPlanRow& row = plan.rows[i];
        const std::string hover = rowHover(row);
        const double top = rowsTop + kRowHeight * static_cast<double>(i);
        const double mid = top + kRowHeight / 2;
        b.text(SlotPlanKind::label, row.device,
               makeText(kMargin, centredBaseline(mid, kLabelSize), captions[i], kLabelSize,
                        kLabelText, SlotPlanAnchor::start, row.device == 0),
               hover);
        // The room may have shrunk to nothing in a narrow picture; the name is then told by the
        // hover alone.
        if (!names[i].empty() && nameRoom > 0) {
            const std::string shown = elide(names[i], kLabelSize, nameRoom);
            if (!shown.empty()) {
                // A name of wide letters may be wider than estimated: it
                // never runs into the plot.
                SlotPlanText name =
                    makeText(nameX, centredBaseline(mid, kLabelSize), shown, kLabelSize, kNameText);
                name.maxWidth = nameRoom;
                b.text(SlotPlanKind::name, row.device, name, hover);
            }
        }

        // A slot cut to the longest its cell carries may be shorter than the
        // transmission: the bar shows what lies inside the slot.
        const std::int64_t slot = std::max<std::int32_t>(row.slotMs, 0);
        // The order matters: each value is the upper limit of the next, so 0 <= own <= air <= slot
        // holds, as std::clamp needs and as keeps the parts below from having negative widths. A
        // slot of 100 with 120 of air time, 60 of it own, shows 60 own and 40 repeated and no
        // rest.
        const std::int64_t air = std::clamp<std::int64_t>(row.airMs, 0, slot);
        const std::int64_t own = std::clamp<std::int64_t>(row.ownAirMs, 0, air);
        const double barY = top + kBarInset;
        const double barH = kRowHeight - 2 * kBarInset;
        const double x0 = xAt(row.startMs);
        SlotPlanRect ownRect;
        ownRect.x = x0;
        ownRect.y = barY;
        ownRect.width = static_cast<double>(own) * d.msToPx;
        ownRect.height = barH;
        ownRect.fill = kOwnAir;
        b.rect(SlotPlanKind::ownAir, row.device, ownRect, hover);
        // Starts where the own part ends. Together with the rest of the slot the parts fill the
        // frame without gap or overlap.
        if (air > own) {
            SlotPlanRect rep = ownRect;
            rep.x = xAt(row.startMs + own);
            rep.width = static_cast<double>(air - own) * d.msToPx;
            rep.fill = kRepeatAir;
            rep.hatched = true;
            rep.hatchColor = kRepeatHatch;
            b.rect(SlotPlanKind::repeatAir, row.device, rep, hover);
        }
        if (slot > air) {
            SlotPlanRect guard = ownRect;
            guard.x = xAt(row.startMs + air);
            guard.width = static_cast<double>(slot - air) * d.msToPx;
            guard.fill = kGuard;
            b.rect(SlotPlanKind::guard, row.device, guard, hover);
        }
        // Pushed after the parts, so that its border lies on top of them while its clear fill
        // leaves them visible.
        SlotPlanRect frame = ownRect;
        frame.width = static_cast<double>(slot) * d.msToPx;
        frame.fill = kNone;
        // A slot with both marks takes the colour and width of the saturated one but keeps the
        // dashes of the receiver.
        frame.stroke = row.saturated ? kSaturated : row.receiverOnly ? kReceiverOnly : kSlotFrame;
        frame.strokeWidth = row.saturated ? 2 : row.receiverOnly ? 1.5 : 1;
        frame.dashed = row.receiverOnly;
        b.rect(SlotPlanKind::slot, row.device, frame, hover);

        // Beside the slot: its length and what is special about it.
        struct Piece {
            std::string text;
            SlotPlanColor color;
            bool bold;
            SlotPlanKind kind;
        };
        // The order is the order of giving way: pieces are dropped from the front, so the length
        // goes first and the last mark stays.
        std::vector<Piece> pieces{{ms(row.slotMs), kNoteText, false, SlotPlanKind::slotNote}};
        if (row.receiverOnly)
            pieces.push_back({"nur Empfänger", kReceiverOnly, true, SlotPlanKind::marker});
        if (row.saturated)
            pieces.push_back({"zu lang, begrenzt", kSaturated, true, SlotPlanKind::marker});
        const double pieceGap = 8;
        const auto widthOf = [&] {
            // Starts at minus one gap, so that gaps count only between pieces: "108 ms" alone
            // takes 39.6 px, with "nur Empfänger" in bold 39.6 + 8 + 92.95.
            double w = -pieceGap;
            for (const Piece& p : pieces)
                w += estimatedTextWidth(p.text, kSmallSize, p.bold) + pieceGap;
            return w;
        };
        // To the right where there is room, else to the left, else inside a
        // slot wide enough, on white; where none of these takes them all, the
        // marks win over the length, which the hover tells as well.
        const double sheetRight = d.width - kMargin;
        const double x1 = x0 + frame.width;
        double x = 0;
        bool inside = false;
        for (;;) {
            const double total = widthOf();
            if (x1 + 6 + total <= sheetRight) {
                x = x1 + 6;
                break;
            }
            if (x0 - 6 - total >= originX) {
                x = x0 - 6 - total;
                break;
            }
            // A single piece is put inside even where it is too wide, which also ends the loop.
            inside = total + 10 <= frame.width || pieces.size() == 1;
            if (inside) {
                // Ends 5 px before the slot's end or the sheet's margin, but does not start left
                // of the plot, even if it then runs out of the slot.
                x = std::max(originX + 2, std::min(x1, sheetRight) - 5 - total);
                break;
            }
            pieces.erase(pieces.begin());
        }
        if (inside) {
            SlotPlanRect backing;
            // 3 px wider than the text on both sides and 1 px short of the bar above and below, so
            // that the frame's long sides stay visible.
            backing.x = x - 3;
            backing.y = barY + 1;
            backing.width = widthOf() + 6;
            backing.height = barH - 2;
            backing.fill = kWhite;
            b.rect(SlotPlanKind::slotNote, row.device, backing, hover);
        }
        for (const Piece& p : pieces) {
            b.text(p.kind, row.device,
                   makeText(x, centredBaseline(mid, kSmallSize), p.text, kSmallSize, p.color,
                            SlotPlanAnchor::start, p.bold),
                   hover);
            // Must advance by the same widths that widthOf summed, or the text would leave the
            // place found for it.
            x += estimatedTextWidth(p.text, kSmallSize, p.bold) + pieceGap;
        }
    }

    // The end of the offset on top of the bars, where the Master's slot hides the band.
    // It starts below the axis so that it does not cross the offset's label.
    if (offsetMs > 0)
        b.line(SlotPlanKind::offset, -1,
               {offsetRight, axisY, offsetRight, rowsBottom, kOffsetLine, 1, true});

    // --- legend ---
    for (std::size_t i = 0; i < legend.size(); ++i) {
        SlotPlanRect sw = legend[i].swatch;
        sw.x = placed[i].x;
        // The swatch reaches from 9 px above the baseline to 1 px below, level with the letters
        // beside it.
        sw.y = placed[i].baseline - swatchH + 1;
        sw.width = swatchW;
        sw.height = swatchH;
        b.rect(SlotPlanKind::legend, -1, sw);
        b.text(SlotPlanKind::legend, -1,
               makeText(placed[i].x + swatchW + 6, placed[i].baseline, legend[i].text, kSmallSize,
                        kLabelText));
    }
    return d;
}

}  // namespace zr80
