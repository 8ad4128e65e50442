// The slot plan's picture: every slot where its numbers put it, texts that
// never overlap, hover texts with the numbers, at 2 and at 31 devices.
#include "slotplan/slot_plan_drawing.h"

#include <gtest/gtest.h>

#include "slotplan/slot_plan_svg.h"

#include <algorithm>

#include "plans.h"

namespace zr80 {
namespace {

using namespace testing_support;

// A pixel's rounding between the plan's milliseconds and the picture.
constexpr double kPx = 0.5;

// std::get throws if the item is a text, so a wrong shape fails the test. The reference points
// into the drawing, which has to outlive it.
const SlotPlanRect& rectOf(const SlotPlanItem* item) {
    return std::get<SlotPlanRect>(item->shape);
}
const SlotPlanText& textOf(const SlotPlanItem* item) {
    return std::get<SlotPlanText>(item->shape);
}

// A kind can have rectangles as well as texts, such as the slot markings in the legend, so the
// shape is checked before textOf may be used. The pointers lead into d and keep its order; do not
// pass a temporary drawing and keep the result.
std::vector<const SlotPlanItem*> texts(const SlotPlanDrawing& d, SlotPlanKind kind) {
    std::vector<const SlotPlanItem*> out;
    for (const SlotPlanItem* item : d.itemsOf(kind))
        if (std::holds_alternative<SlotPlanText>(item->shape)) out.push_back(item);
    return out;
}

// Copies the texts in drawing order, so whole lists can be compared at once. It expects what
// texts() returns, since textOf throws on a rectangle.
std::vector<std::string> strings(const std::vector<const SlotPlanItem*>& items) {
    std::vector<std::string> out;
    for (const SlotPlanItem* item : items)
        out.push_back(textOf(item).text);
    return out;
}

// The comparisons are strict, so boxes that merely touch do not overlap: one that ends at x = 10
// and one that starts at 10 are both allowed.
bool overlap(const SlotPlanBox& a, const SlotPlanBox& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

struct PlanCase {
    const char* what;
    SlotPlan plan;
    double width;
};

// The configuration is freed on return; only the plan computed from it lives on.
SlotPlan planOf(std::unique_ptr<Configuration> cfg) {
    return computeSlotPlan(*cfg);
}

// The plans are built once; the largest system takes a while.
const std::vector<PlanCase>& planCases() {
    // The lambda runs on the first call only, and the tests that loop over the cases share its
    // result. They get it as const, so no test can change the plans for another.
    static const std::vector<PlanCase> cases = [] {
        const SlotPlan two = planOf(startedConfiguration());
        const SlotPlan full = planOf(fullConfiguration());
        const SlotPlan varied = planOf(variedFullConfiguration());
        const SlotPlan saturated = planOf(saturatedConfiguration());
        auto receiver = saturatedConfiguration();
        setReceiverOnly(*receiver, 1);
        auto variedSaturated = variedFullConfiguration();
        giveRsModule(*variedSaturated, 20, 5000000);
        // The same plan appears with several widths because the layout depends on both: the varied
        // system is drawn at 480, 960 and 1600.
        return std::vector<PlanCase>{
            {"default system", two, 960},
            {"default system, narrow", two, 480},
            {"31 devices", full, 960},
            {"31 devices with repeaters, RS, names", varied, 960},
            {"31 devices, narrow", varied, 480},
            {"31 devices, wide", varied, 1600},
            {"slot beyond its cell", saturated, 960},
            {"slot beyond its cell of a receiver, narrow", planOf(std::move(receiver)), 480},
            {"31 devices, two slots beyond their cells, narrow", planOf(std::move(variedSaturated)),
             480},
        };
    }();
    return cases;
}

TEST(SlotPlanDrawing, EverySlotLiesWhereItsNumbersPutIt) {
    for (const PlanCase& c : planCases()) {
        SCOPED_TRACE(c.what);
        const SlotPlan& plan = c.plan;
        const SlotPlanDrawing d = layoutSlotPlan(plan, c.width);
        EXPECT_DOUBLE_EQ(d.width, c.width);
        // Fatal, because every position below is scaled by this factor.
        ASSERT_GT(d.msToPx, 0);
        EXPECT_LE(d.originX + static_cast<double>(plan.cycleMs) * d.msToPx, d.width);
        // Turns a time in the cycle into a position on the sheet. Time 0 lies at originX rather
        // than at the left edge, since labels and names stand to the left of the plot.
        const auto xAt = [&](std::int64_t t) {
            return d.originX + static_cast<double>(t) * d.msToPx;
        };
        for (const SlotPlanRow& row : plan.rows) {
            SCOPED_TRACE(row.caption);
            const auto slot = d.itemsOf(SlotPlanKind::slot, row.device);
            const auto own = d.itemsOf(SlotPlanKind::ownAir, row.device);
            const auto rep = d.itemsOf(SlotPlanKind::repeatAir, row.device);
            const auto guard = d.itemsOf(SlotPlanKind::guard, row.device);
            ASSERT_EQ(slot.size(), 1u);
            ASSERT_EQ(own.size(), 1u);
            // A slot cut to its cell shows the part of the transmission inside it.
            const std::int32_t air = std::min(row.airMs, row.slotMs);
            EXPECT_NEAR(rectOf(slot[0]).x, xAt(row.startMs), kPx);
            EXPECT_NEAR(rectOf(slot[0]).width, row.slotMs * d.msToPx, kPx);
            EXPECT_NEAR(rectOf(own[0]).x, xAt(row.startMs), kPx);
            EXPECT_NEAR(rectOf(own[0]).width, std::min(row.ownAirMs, air) * d.msToPx, kPx);
            if (row.repeatsFor.empty()) {
                EXPECT_TRUE(rep.empty());
            } else {
                // The repeated part begins where the device's own data end and runs to the end of
                // the visible transmission. Its right edge is compared, not its width, so a gap
                // before the guard time would show.
                ASSERT_EQ(rep.size(), 1u);
                EXPECT_NEAR(rectOf(rep[0]).x, xAt(row.startMs + row.ownAirMs), kPx);
                EXPECT_NEAR(rectOf(rep[0]).x + rectOf(rep[0]).width, xAt(row.startMs + air), kPx);
                EXPECT_TRUE(rectOf(rep[0]).hatched);
                EXPECT_NE(rectOf(rep[0]).fill, rectOf(own[0]).fill);
            }
            // The guard time is what the slot has left after the transmission. A slot cut to its
            // cell has nothing left, so no guard may be drawn there.
            if (row.slotMs > row.airMs) {
                ASSERT_EQ(guard.size(), 1u);
                EXPECT_NEAR(rectOf(guard[0]).x, xAt(row.startMs + row.airMs), kPx);
                EXPECT_NEAR(rectOf(guard[0]).x + rectOf(guard[0]).width,
                            xAt(row.startMs + row.slotMs), kPx);
                EXPECT_NE(rectOf(guard[0]).fill, rectOf(own[0]).fill);
            } else {
                EXPECT_TRUE(guard.empty());
            }
            // The slot stays within its row.
            const SlotPlanRect& s = rectOf(slot[0]);
            // itemsOf returns a temporary vector, but its pointers lead into the drawing, so the
            // reference stays valid after this statement.
            const SlotPlanRect& band = rectOf(d.itemsOf(SlotPlanKind::row, row.device).at(0));
            EXPECT_GE(s.y, band.y);
            EXPECT_LE(s.y + s.height, band.y + band.height);
            EXPECT_DOUBLE_EQ(band.height, d.rowHeight);
        }
        // The row height keeps to the same narrow range for 2 devices as for 31; more devices make
        // the sheet taller, not the rows thinner.
        EXPECT_GE(d.rowHeight, 18);
        EXPECT_LE(d.rowHeight, 22);
        // The offset band starts the cycle.
        const auto offset = d.itemsOf(SlotPlanKind::offset);
        // The first item of this kind has to be the band itself, as rectOf would throw on a text.
        ASSERT_FALSE(offset.empty());
        EXPECT_NEAR(rectOf(offset[0]).x, d.originX, kPx);
        EXPECT_NEAR(rectOf(offset[0]).width, plan.offsetTimeslotMs * d.msToPx, kPx);
    }
}

TEST(SlotPlanDrawing, TextsNeverOverlapAndStayOnTheSheet) {
    for (const PlanCase& c : planCases()) {
        SCOPED_TRACE(c.what);
        const SlotPlanDrawing d = layoutSlotPlan(c.plan, c.width);
        std::vector<const SlotPlanItem*> all;
        // Goes through all items rather than through single kinds, so a text of a new kind is
        // checked too without a change here.
        for (const SlotPlanItem& item : d.items)
            if (std::holds_alternative<SlotPlanText>(item.shape)) all.push_back(&item);
        // Without a minimum, a drawing that lost its texts would pass every check below.
        ASSERT_GT(all.size(), 10u);
        for (std::size_t i = 0; i < all.size(); ++i) {
            const SlotPlanBox a = textBox(textOf(all[i]));
            const std::string& t = textOf(all[i]).text;
            EXPECT_GE(a.x, 0) << t;
            EXPECT_LE(a.x + a.width, d.width) << t;
            EXPECT_GE(a.y, 0) << t;
            EXPECT_LE(a.y + a.height, d.height) << t;
            // Starting at i + 1 compares each pair once and no text with itself.
            for (std::size_t k = i + 1; k < all.size(); ++k)
                EXPECT_FALSE(overlap(a, textBox(textOf(all[k]))))
                    << "\"" << t << "\" and \"" << textOf(all[k]).text << "\"";
        }
        // Labels and names stay left of the plot, in their rows.
        for (SlotPlanKind kind : {SlotPlanKind::label, SlotPlanKind::name})
            for (const SlotPlanItem* item : d.itemsOf(kind)) {
                // The room left of the plot is a strict limit, so a text may not even touch
                // originX. The row band is looked up by the item's own device, which catches a
                // label drawn in a neighbour's row.
                const SlotPlanBox b = textBox(textOf(item));
                EXPECT_LT(b.x + b.width, d.originX) << textOf(item).text;
                const SlotPlanRect& band = rectOf(d.itemsOf(SlotPlanKind::row, item->device).at(0));
                EXPECT_GE(b.y, band.y);
                EXPECT_LE(b.y + b.height, band.y + band.height);
            }
    }
}

TEST(SlotPlanDrawing, LabelsNameDevicesAndTheirNamesUnlessDefault) {
    const auto cfg = variedFullConfiguration();
    const SlotPlan plan = computeSlotPlan(*cfg);
    const SlotPlanDrawing d = layoutSlotPlan(plan);
    // front() and back() rely on labels being drawn in device order, from device 0, the Master, to
    // device 30.
    EXPECT_EQ(strings(texts(d, SlotPlanKind::label)).front(), "Master");
    EXPECT_EQ(strings(texts(d, SlotPlanKind::label)).back(), "Slave 30");
    EXPECT_EQ(textOf(d.itemsOf(SlotPlanKind::name, 2).at(0)).text, "Pumpenhaus Nord");
    EXPECT_EQ(textOf(d.itemsOf(SlotPlanKind::name, 12).at(0)).text, "Brunnen am Waldrand 1");
    // The varied system gives device 1 no name. Device 13 has the default one padded with blanks,
    // so the padding must not make it count as a name of its own.
    EXPECT_TRUE(d.itemsOf(SlotPlanKind::name, 1).empty()) << "no name in the image";
    EXPECT_TRUE(d.itemsOf(SlotPlanKind::name, 13).empty()) << "the default name";
    // Where the width is short, a long name is cut and ends in an ellipsis.
    const SlotPlanDrawing narrow = layoutSlotPlan(plan, 480);
    const std::string cut = textOf(narrow.itemsOf(SlotPlanKind::name, 12).at(0)).text;
    // rfind with position 0 looks only at the start, so this is a prefix test.
    EXPECT_EQ(cut.rfind("Brunnen", 0), 0u) << cut;
    // The ellipsis is one character but three bytes in UTF-8, hence the last three bytes.
    EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");
}

TEST(SlotPlanDrawing, CycleOffsetAndMarkersAreLabelled) {
    {
        const auto cfg = startedConfiguration();
        const SlotPlanDrawing d = layoutSlotPlan(computeSlotPlan(*cfg));
        EXPECT_EQ(strings(texts(d, SlotPlanKind::title)),
                  (std::vector<std::string>{"Funkzyklus 216 ms", "2 Teilnehmer"}));
        EXPECT_EQ(textOf(d.itemsOf(SlotPlanKind::offsetLabel).at(0)).text, "Versatz 14 ms");
        // The step is 20 ms, so the last tick below 216 is 200; the end of the cycle has its own
        // label instead of a tick. The whole list is compared, so the axis may appear only once
        // here.
        EXPECT_EQ(strings(texts(d, SlotPlanKind::tickLabel)),
                  (std::vector<std::string>{"0", "20", "40", "60", "80", "100", "120", "140", "160",
                                            "180", "200"}));
        EXPECT_EQ(strings(texts(d, SlotPlanKind::cycleEnd)), std::vector<std::string>{"216"});
        EXPECT_TRUE(d.itemsOf(SlotPlanKind::marker).empty());
        // Two slots of 108 ms add up to the cycle of 216 ms in the title.
        EXPECT_EQ(strings(texts(d, SlotPlanKind::slotNote)),
                  (std::vector<std::string>{"108 ms", "108 ms"}));
    }
    {
        // Puts both marks into one drawing: device 0 becomes a receiver and device 1 has the slot
        // that is too long.
        const auto cfg = saturatedConfiguration();
        setReceiverOnly(*cfg, 0);
        const SlotPlanDrawing d = layoutSlotPlan(computeSlotPlan(*cfg));
        // 65643 is 65535 + 108: the long slot is held at the limit of its cell, and with the other
        // slot the cycle still exceeds that limit. The title therefore gives the computed cycle
        // and, as a separate text, the limit.
        EXPECT_EQ(
            strings(texts(d, SlotPlanKind::title)),
            (std::vector<std::string>{"Funkzyklus 65.643 ms",
                                      "\u2013 im Gerät auf 65.535 ms begrenzt", "2 Teilnehmer"}));
        EXPECT_EQ(strings(texts(d, SlotPlanKind::marker)),
                  (std::vector<std::string>{"nur Empfänger", "zu lang, begrenzt"}));
        EXPECT_EQ(d.itemsOf(SlotPlanKind::marker, 1).size(), 1u);
        // Frames: dashed for the receiver, heavy and of another colour for the long slot.
        const SlotPlanRect& rx = rectOf(d.itemsOf(SlotPlanKind::slot, 0).at(0));
        const SlotPlanRect& sat = rectOf(d.itemsOf(SlotPlanKind::slot, 1).at(0));
        EXPECT_TRUE(rx.dashed);
        EXPECT_FALSE(sat.dashed);
        EXPECT_GT(sat.strokeWidth, rx.strokeWidth);
        EXPECT_NE(sat.stroke, rx.stroke);
        // Long cycles group their digits, all numbers of the axis alike.
        const auto ticks = strings(texts(d, SlotPlanKind::tickLabel));
        // Four-digit numbers get their dot as well, so "5.000" must match the style of "10.000".
        EXPECT_NE(std::find(ticks.begin(), ticks.end(), "10.000"), ticks.end());
        EXPECT_NE(std::find(ticks.begin(), ticks.end(), "5.000"), ticks.end());
        // The legend explains both marks.
        const auto legend = strings(texts(d, SlotPlanKind::legend));
        EXPECT_NE(std::find(legend.begin(), legend.end(), "nur Empfänger"), legend.end());
        EXPECT_NE(std::find(legend.begin(), legend.end(), "Zeitschlitz zu lang, begrenzt"),
                  legend.end());
    }
}

TEST(SlotPlanDrawing, TicksAreEvenlySpacedRoundNumbersBelowTheCycleEnd) {
    for (const PlanCase& c : planCases()) {
        SCOPED_TRACE(c.what);
        const SlotPlan& plan = c.plan;
        const SlotPlanDrawing d = layoutSlotPlan(plan, c.width);
        const auto labels = texts(d, SlotPlanKind::tickLabel);
        ASSERT_FALSE(labels.empty());
        std::vector<double> xs;
        std::vector<long> values;
        for (const SlotPlanItem* item : labels) {
            const SlotPlanText& t = textOf(item);
            // Only labels at the height of the first one count. Those of the second axis would
            // start again at 0 and break the check of the steps.
            if (t.y != textOf(labels[0]).y) continue;  // the axis repeated below the rows
            std::string digits = t.text;
            // The grouping dots have to go first: std::stol stops at a dot and would read "10.000"
            // as 10.
            digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
            const long ms = std::stol(digits);
            EXPECT_NEAR(t.x, d.originX + static_cast<double>(ms) * d.msToPx, kPx) << t.text;
            EXPECT_LT(ms, plan.cycleMs);
            xs.push_back(t.x);
            values.push_back(ms);
        }
        // At least two ticks are needed to know the step.
        ASSERT_GE(values.size(), 2u);
        EXPECT_EQ(values[0], 0);
        const long step = values[1];
        // Dividing out the trailing zeros leaves the leading digits: 20 gives 2 and 5000 gives 5,
        // which are accepted, while 25 stays 25 and fails.
        long mantissa = step;
        while (mantissa % 10 == 0)
            mantissa /= 10;
        EXPECT_TRUE(mantissa == 1 || mantissa == 2 || mantissa == 5) << step;
        for (std::size_t i = 1; i < values.size(); ++i)
            EXPECT_EQ(values[i] - values[i - 1], step);
        // The end of the cycle carries its own number.
        const auto end = texts(d, SlotPlanKind::cycleEnd);
        ASSERT_FALSE(end.empty());
        EXPECT_NEAR(textOf(end[0]).x, d.originX + static_cast<double>(plan.cycleMs) * d.msToPx,
                    kPx);
    }
}

TEST(SlotPlanDrawing, HoverShowsTheNumbersOfTheSlotUnderThePoint) {
    const auto cfg = variedFullConfiguration();
    const SlotPlan plan = computeSlotPlan(*cfg);
    const SlotPlanDrawing d = layoutSlotPlan(plan);
    for (const SlotPlanRow& row : plan.rows) {
        SCOPED_TRACE(row.caption);
        const SlotPlanRect& s = rectOf(d.itemsOf(SlotPlanKind::slot, row.device).at(0));
        // The middle of the slot lies inside it however narrow it is, even with 31 devices on the
        // sheet.
        const std::string hover = d.hoverAt(s.x + s.width / 2, s.y + s.height / 2);
        EXPECT_EQ(hover.rfind(row.caption, 0), 0u) << hover;
        // The hover text is searched for plain digits, without the grouping dots that the axis
        // uses.
        for (const std::string& part :
             {"Beginn im Funkzyklus: " + std::to_string(row.startMs) + " ms",
              "Zeitschlitz: " + std::to_string(row.slotMs) + " ms",
              "Sendezeit: " + std::to_string(row.airMs) + " ms",
              "Bytes: " + std::to_string(row.bytesSent)})
            EXPECT_NE(hover.find(part), std::string::npos) << part << " in\n" << hover;
        // The row's label tells the same.
        const SlotPlanBox label = textBox(textOf(d.itemsOf(SlotPlanKind::label, row.device).at(0)));
        // Compared with the complete text from the slot, so the two places cannot drift apart.
        EXPECT_EQ(d.hoverAt(label.x + 1, label.y + label.height / 2), hover);
    }
    const SlotPlanRect& master = rectOf(d.itemsOf(SlotPlanKind::slot, 0).at(0));
    const std::string hover = d.hoverAt(master.x + 1, master.y + 2);
    EXPECT_NE(hover.find("Master \u2013 Hochbehälter"), std::string::npos) << hover;
    // The Master's repeater mask has bits 2 and 3 set, and each bit stands for the device of that
    // number.
    EXPECT_NE(hover.find("wiederholt für Slave 2, Slave 3"), std::string::npos) << hover;
    EXPECT_NE(hover.find("eigene Daten " + std::to_string(plan.rows[0].ownAirMs) + " ms"),
              std::string::npos)
        << hover;
    const SlotPlanRect& rx = rectOf(d.itemsOf(SlotPlanKind::slot, 4).at(0));
    EXPECT_NE(d.hoverAt(rx.x + 1, rx.y + 1).find("nur Empfänger"), std::string::npos);
    // Above the rows the offset explains itself; outside the sheet nothing answers.
    const SlotPlanBox off = textBox(textOf(d.itemsOf(SlotPlanKind::offsetLabel).at(0)));
    EXPECT_NE(d.hoverAt(off.x + 1, off.y + 2).find("Versatz vor dem ersten Zeitschlitz"),
              std::string::npos);
    // One point beyond the top left corner and one beyond the right edge; both give an empty
    // string rather than the nearest item's text.
    EXPECT_EQ(d.hoverAt(-5, -5), "");
    EXPECT_EQ(d.hoverAt(d.width + 5, d.height / 2), "");
}

TEST(SlotPlanDrawing, NamesFromAFileAreDrawnWithoutControlCharacters) {
    const auto cfg = startedConfiguration();
    // A hex escape takes in all hex digits that follow it, so the characters after each one
    // matter: '[' and the blank end the first two.
    setDeviceName(*cfg, 1, "Tor\x1b[2J\x07 Ost\xff");
    const SlotPlanDrawing d = layoutSlotPlan(computeSlotPlan(*cfg));
    // Each control byte, and the byte 0xFF that is not valid UTF-8, becomes four visible
    // characters with upper-case digits. The rest of the sequence, "[2J", stays as ordinary text.
    EXPECT_EQ(textOf(d.itemsOf(SlotPlanKind::name, 1).at(0)).text, "Tor\\x1B[2J\\x07 Ost\\xFF");
}

// The width of a text is estimated without its font: a name of wide letters
// has its room, and the writers keep it there.
TEST(SlotPlanDrawing, ANameOfWideLettersKeepsToItsRoom) {
    const auto cfg = startedConfiguration();
    setDeviceName(*cfg, 1, std::string(21, 'W'));
    const SlotPlanDrawing d = layoutSlotPlan(computeSlotPlan(*cfg), 680);
    // maxWidth is the room the layout grants the name. It has to be set here, because the
    // estimated width alone would not stop such wide letters.
    const SlotPlanText name = textOf(d.itemsOf(SlotPlanKind::name, 1).at(0));
    ASSERT_GT(name.maxWidth, 0);
    EXPECT_LT(name.x + name.maxWidth, d.originX) << "the room ends before the plot";
    // 21 W are about 21 font sizes wide, far more than estimated.
    const std::string svg = slotPlanSvg(d);
    // Finding all 21 letters right before the closing tag shows that the name was not shortened,
    // so only the clipping can keep it in its room.
    const std::size_t at = svg.find(std::string(21, 'W') + "</text>");
    ASSERT_NE(at, std::string::npos);
    // Searches back to the tag that opens this very text, so a clip path on another element cannot
    // satisfy the check.
    const std::size_t textStart = svg.rfind("<text", at);
    EXPECT_NE(svg.substr(textStart, at - textStart).find("clip-path=\"url(#clip"),
              std::string::npos)
        << svg.substr(textStart, at - textStart);
}

TEST(SlotPlanDrawing, EmptyPlanSaysSo) {
    const SlotPlanDrawing d = layoutSlotPlan(SlotPlan{});
    EXPECT_EQ(strings(texts(d, SlotPlanKind::note)),
              std::vector<std::string>{"Keine Teilnehmer im System"});
    EXPECT_GT(d.height, 0);
    // The scale stays positive even without devices, so code that converts with it needs no
    // special case for an empty plan.
    EXPECT_GT(d.msToPx, 0);
    EXPECT_TRUE(d.itemsOf(SlotPlanKind::slot).empty());
}

}  // namespace
}  // namespace zr80
