// The slot plan as an SVG file: well-formed, standalone, every text escaped.
#include "slotplan/slot_plan_svg.h"

#include <gtest/gtest.h>

#include "plans.h"
#include "xml_check.h"

namespace zr80 {
namespace {

using namespace testing_support;

// Advances one character after a match, so overlapping matches count too: "aa" is found twice in
// "aaa".
std::size_t count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

// Guards the checker the SVG tests below rely on: a checker that returned an empty string for
// everything would let them pass on broken output.
TEST(XmlCheck, FindsWhatIsNotWellFormed) {
    struct Case {
        const char* doc;
        bool ok;
    };
    for (const Case& c : {
             // The one sound document covers a declaration, both kinds of quotes, an empty
             // element, a named entity, a hex and a decimal reference, and a trailing line break.
             // Each document after it breaks a single rule.
             Case{"<?xml version=\"1.0\"?>\n<a x=\"1\" y='2'><b/>t &amp; &#x41;&#65;</a>\n", true},
             Case{"<a><b></a></b>", false},
             Case{"<a><b></a>", false},
             Case{"<a x=1/>", false},
             Case{"<a x=\"1\" x=\"2\"/>", false},
             Case{"<a x=\"<\"/>", false},
             Case{"<a>&nbsp;</a>", false},
             Case{"<a>&#1;</a>", false},
             Case{"<a>& b</a>", false},
             Case{"<a>\x07</a>", false},
             Case{"<a>\xff</a>", false},
             Case{"<a>\xef\xbf\xbf</a>", false},
             Case{"<a/><b/>", false},
         }) {
        EXPECT_EQ(xmlWellFormedError(c.doc).empty(), c.ok) << c.doc;
    }
}

TEST(SlotPlanSvg, IsAWellFormedStandaloneDocument) {
    for (const auto& build :
         {startedConfiguration, variedFullConfiguration, saturatedConfiguration}) {
        const auto cfg = build();
        const SlotPlanDrawing d = layoutSlotPlan(computeSlotPlan(*cfg));
        const std::string svg = slotPlanSvg(d);
        // Asserted, as the searches below mean little in a broken document; the message shows at
        // most the first 2000 bytes.
        ASSERT_EQ(xmlWellFormedError(svg), "") << svg.substr(0, 2000);
        // The drawing's width is expected without decimals, the same in the width attribute and in
        // the viewBox.
        const std::string w = std::to_string(static_cast<int>(d.width));
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test.
        EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
        EXPECT_NE(svg.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
        EXPECT_NE(svg.find("version=\"1.1\""), std::string::npos);
        EXPECT_NE(svg.find("width=\"" + w + "\""), std::string::npos);
        EXPECT_NE(svg.find("viewBox=\"0 0 " + w + " "), std::string::npos);
        EXPECT_NE(svg.find("font-family=\"sans-serif\""), std::string::npos);
        // Nothing from outside: no links, no images, no style sheets.
        for (const char* external : {"href", "<image", "<style", "@import", "url(http"})
            EXPECT_EQ(svg.find(external), std::string::npos) << external;
        // Every primitive drawn, every hover text as a title.
        std::size_t rects = 0, hatched = 0, lines = 0, textItems = 0, hovers = 0, clipped = 0;
        for (const SlotPlanItem& item : d.items) {
            // A maximum width of 0 means unlimited room: such a text gets no clip path.
            if (const auto* t = std::get_if<SlotPlanText>(&item.shape))
                clipped += t->maxWidth > 0 ? 1 : 0;
            if (const auto* r = std::get_if<SlotPlanRect>(&item.shape)) {
                ++rects;
                hatched += r->hatched ? 1 : 0;
            }
            lines += std::holds_alternative<SlotPlanLine>(item.shape) ? 1 : 0;
            textItems += std::holds_alternative<SlotPlanText>(item.shape) ? 1 : 0;
            hovers += item.hover.empty() ? 0 : 1;
        }
        // With 5 rectangles, 2 of them hatched, and 1 clipped text, 5 + 2 + 1 = 8 are expected.
        EXPECT_EQ(count(svg, "<rect "), rects + hatched + clipped)
            << "a hatch is a second rect, a clipped text's room a third";
        EXPECT_EQ(count(svg, "<clipPath "), clipped);
        // The hatch pattern holds one line of its own and is defined once, however many rectangles
        // use it; without a hatched rectangle it must be absent.
        EXPECT_EQ(count(svg, "<line "), lines + (hatched > 0 ? 1 : 0)) << "and a pattern";
        EXPECT_EQ(count(svg, "<text "), textItems);
        // One title more than there are hover texts.
        EXPECT_EQ(count(svg, "<title>"), hovers + 1);
        EXPECT_NE(svg.find(">Funkzyklus "), std::string::npos);
    }
}

TEST(SlotPlanSvg, EscapesMarkupAndControlCharactersOfDeviceNames) {
    const auto cfg = startedConfiguration();
    // The name mixes the five markup characters, a control character, a byte that is not UTF-8
    // (FE), and U+FFFF, which is valid UTF-8 but no XML character.
    setDeviceName(*cfg, 1, std::string("A<&\"'>\x01Z\xfe\xef\xbf\xbf"));
    const std::string svg = slotPlanSvg(layoutSlotPlan(computeSlotPlan(*cfg)));
    ASSERT_EQ(xmlWellFormedError(svg), "");
    // Markup becomes entities. What XML cannot hold, even as a reference, becomes visible text
    // byte by byte, so U+FFFF gives three \x groups.
    const std::string escaped = "A&lt;&amp;&quot;&#39;&gt;\\x01Z\\xFE\\xEF\\xBF\\xBF";
    EXPECT_NE(svg.find(">" + escaped + "</text>"), std::string::npos) << "the label";
    EXPECT_NE(svg.find("<title>Slave 1 \u2013 " + escaped + "\n"), std::string::npos)
        << "the hover text";
    EXPECT_EQ(svg.find('\x01'), std::string::npos);
    EXPECT_EQ(svg.find("A<"), std::string::npos);
}

TEST(SlotPlanSvg, EscapingKeepsUmlautsAndLineBreaksOfHoverTexts) {
    EXPECT_EQ(xmlEscaped("Empfänger"), "Empfänger");
    // The second argument keeps line breaks, which hover texts need; without it a line break is
    // written as \x0A like other control characters.
    EXPECT_EQ(xmlEscaped("a\nb<", true), "a\nb&lt;");
    EXPECT_EQ(xmlEscaped("a\nb"), "a\\x0Ab");
    // U+FFFE is refused and its direct neighbour U+FFFD below is kept, which pins the upper edge
    // of the allowed range.
    EXPECT_EQ(xmlEscaped("\xef\xbf\xbe"), "\\xEF\\xBF\\xBE");
    EXPECT_EQ(xmlEscaped("\xef\xbf\xbd"), "\xef\xbf\xbd") << "U+FFFD is a character";
}

}  // namespace
}  // namespace zr80
