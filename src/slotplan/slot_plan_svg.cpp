/*
 * Writes a finished drawing as an SVG document, in the order of its items, without moving
 * anything. slotPlanSvg collects the hatch patterns first, since rectangles refer to them by id,
 * and then hands each shape to its writer, inside a group with a title where the item has a hover
 * text. The writers append to one string and share the helpers for numbers, colours and escaping.
 * Text from the drawing must pass through xmlEscaped before it enters the markup.
 */
#include "slotplan/slot_plan_svg.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <type_traits>
#include <variant>

#include "model/printable.h"

namespace zr80 {
namespace {

// Coordinates with at most two decimals, independent of the locale.
std::string num(double v) {
    char buf[64];
    // to_chars writes a point whatever the locale, as SVG requires. 12.50 is shortened to 12.5 and
    // 3.00 to 3; the zeros of 100.00 go only up to the point, so 100 stays whole.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    std::string s(buf, res.ptr);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A small negative value such as -0.001 is rounded to -0.00 and would be left as "-0".
    return s == "-0" ? "0" : s;
}

std::string hex(SlotPlanColor c) {
    // Just enough for the sign, six digits and the closing zero. The alpha is not part of the
    // result; paint writes it.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

// fill="…" or stroke="…" with its opacity, "none" when invisible.
std::string paint(const char* what, SlotPlanColor c) {
    // Begins with a space, so that it can be appended straight after another attribute.
    std::string s = std::string(" ") + what + "=\"" + (c.a == 0 ? "none" : hex(c)) + "\"";
    // Written only for partly transparent colours: an alpha of 110 gives an opacity of 0.43.
    if (c.a != 0 && c.a != 255)
        s += std::string(" ") + what + "-opacity=\"" + num(c.a / 255.0) + "\"";
    return s;
}

std::string hatchId(SlotPlanColor c) {
    // Without the leading "#", which the reference url(#...) adds itself. Definition and use both
    // get the id here, so they cannot differ.
    return "schraffur-" + hex(c).substr(1);
}

void escapeLine(std::string& out, std::string_view line) {
    // Escaping comes after printableText, so that whatever it returns is still made fit for XML.
    const std::string safe = printableText(line);
    for (std::size_t i = 0; i < safe.size(); ++i) {
        const char c = safe[i];
        // U+FFFE and U+FFFF are valid UTF-8 but no XML characters.
        if (static_cast<unsigned char>(c) == 0xEF && i + 2 < safe.size() &&
            static_cast<unsigned char>(safe[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(safe[i + 2]) & 0xFE) == 0xBE) {
            // Both are written out as visible text, byte by byte. The loop's own step and the 2
            // added below pass over all three bytes, so none of them reaches the output.
            out += "\\xEF\\xBF";
            out += (static_cast<unsigned char>(safe[i + 2]) == 0xBE) ? "\\xBE" : "\\xBF";
            i += 2;
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";  // what HTML knows as well
                break;
            default:
                out.push_back(c);
        }
    }
}

void writeRect(std::string& out, const SlotPlanRect& r) {
    // Negative sizes are an error in SVG, so they become 0.
    const std::string box = " x=\"" + num(r.x) + "\" y=\"" + num(r.y) + "\" width=\"" +
                            num(std::max(r.width, 0.0)) + "\" height=\"" +
                            num(std::max(r.height, 0.0)) + "\"";
    out += "<rect" + box + paint("fill", r.fill);
    // A hatched rectangle leaves its border to the second one, or the hatch would be painted over
    // it.
    if (!r.hatched && r.stroke.a != 0 && r.strokeWidth > 0) {
        out += paint("stroke", r.stroke) + " stroke-width=\"" + num(r.strokeWidth) + "\"";
        if (r.dashed) out += " stroke-dasharray=\"4 3\"";
    }
    out += "/>\n";
    if (r.hatched) {
        // The same box again, filled with the pattern, whose gaps let the colour below show.
        out += "<rect" + box + " fill=\"url(#" + hatchId(r.hatchColor) + ")\"";
        if (r.stroke.a != 0 && r.strokeWidth > 0) {
            out += paint("stroke", r.stroke) + " stroke-width=\"" + num(r.strokeWidth) + "\"";
            if (r.dashed) out += " stroke-dasharray=\"4 3\"";
        }
        out += "/>\n";
    }
}

void writeLine(std::string& out, const SlotPlanLine& l) {
    out += "<line x1=\"" + num(l.x1) + "\" y1=\"" + num(l.y1) + "\" x2=\"" + num(l.x2) +
           "\" y2=\"" + num(l.y2) + "\"" + paint("stroke", l.color) + " stroke-width=\"" +
           num(l.width) + "\"";
    if (l.dashed) out += " stroke-dasharray=\"4 3\"";
    out += "/>\n";
}

void writeText(std::string& out, const SlotPlanText& t, int& clips) {
    std::string clip;
    // The counter belongs to the whole document, because ids must be unique in it. For size 12 the
    // clip reaches from 14.4 px above the baseline to 4.8 below, so that only the width cuts the
    // text. It begins at x, so it suits a text anchored at its start.
    if (t.maxWidth > 0) {
        // The room of the text, from its start, a line high.
        const std::string id = "clip" + std::to_string(++clips);
        out += "<clipPath id=\"" + id + "\"><rect x=\"" + num(t.x) + "\" y=\"" +
               num(t.y - t.size * 1.2) + "\" width=\"" + num(t.maxWidth) + "\" height=\"" +
               num(t.size * 1.6) + "\"/></clipPath>\n";
        clip = " clip-path=\"url(#" + id + ")\"";
    }
    out += "<text x=\"" + num(t.x) + "\" y=\"" + num(t.y) + "\" font-size=\"" + num(t.size) + "\"" +
           clip;
    if (t.bold) out += " font-weight=\"bold\"";
    if (t.anchor == SlotPlanAnchor::middle) out += " text-anchor=\"middle\"";
    if (t.anchor == SlotPlanAnchor::end) out += " text-anchor=\"end\"";
    out += paint("fill", t.color) + ">" + xmlEscaped(t.text) + "</text>\n";
}

}  // namespace

std::string xmlEscaped(std::string_view text, bool multiline) {
    std::string out;
    out.reserve(text.size());
    if (!multiline) {
        escapeLine(out, text);
        return out;
    }
    // Each line is escaped by itself and the breaks are put back between them, so they reach the
    // tooltip as they are. A break at the very end leaves an empty last line, for which substr may
    // start at the text's end.
    std::size_t from = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', from);
        escapeLine(out, text.substr(from, nl == std::string_view::npos ? nl : nl - from));
        if (nl == std::string_view::npos) return out;
        out.push_back('\n');
        from = nl + 1;
    }
}

std::string slotPlanSvg(const SlotPlanDrawing& drawing) {
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
           num(drawing.width) + "\" height=\"" + num(drawing.height) + "\" viewBox=\"0 0 " +
           num(drawing.width) + " " + num(drawing.height) + "\" font-family=\"sans-serif\">\n";
    out += "<title>Zeitschlitzplan</title>\n";
    // One hatch pattern per colour the drawing uses.
    std::map<std::string, SlotPlanColor> hatches;
    for (const SlotPlanItem& item : drawing.items)
        if (const auto* r = std::get_if<SlotPlanRect>(&item.shape); r && r->hatched)
            hatches.emplace(hatchId(r->hatchColor), r->hatchColor);
    if (!hatches.empty()) {
        out += "<defs>\n";
        for (const auto& [id, color] : hatches)
            out += "<pattern id=\"" + id +
                   "\" patternUnits=\"userSpaceOnUse\" width=\"6\" height=\"6\" "
                   "patternTransform=\"rotate(45)\"><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\"" +
                   paint("stroke", color) + " stroke-width=\"2\"/></pattern>\n";
        out += "</defs>\n";
    }
    int clips = 0;
    for (const SlotPlanItem& item : drawing.items) {
        const bool grouped = !item.hover.empty();
        // Viewers show the title of a group as the tooltip of what it contains. It has to come
        // before the shape, as the group's first child.
        if (grouped) out += "<g><title>" + xmlEscaped(item.hover, true) + "</title>\n";
        std::visit(
            [&](const auto& shape) {
                using T = std::decay_t<decltype(shape)>;
                // Chosen at compile time. The last branch takes whatever is neither rectangle nor
                // line, so a new kind of shape would need its own branch here.
                if constexpr (std::is_same_v<T, SlotPlanRect>)
                    writeRect(out, shape);
                else if constexpr (std::is_same_v<T, SlotPlanLine>)
                    writeLine(out, shape);
                else
                    writeText(out, shape, clips);
            },
            item.shape);
        if (grouped) out += "</g>\n";
    }
    out += "</svg>\n";
    return out;
}

}  // namespace zr80
