/*
 * Builds the commissioning report as one HTML page and reads its date back out of such a page.
 * reportHtml passes one growing string through the section writers, so their call order is the
 * order on the page, and each writer has to close the tags it opens. Configuration data, findings
 * and the caller's texts pass through esc on their way in, while fixed labels, numbers and the
 * slot plan's SVG are appended as they are. The configuration, plan and findings are only read;
 * nothing is recalculated here. The date in the page head is the one value with a reader:
 * reportDateOf finds it by its exact markup.
 */
#include "report/report_html.h"

#include <string_view>

#include "base/atomic_file.h"
#include "base/version.h"
#include "model/configuration.h"
#include "model/element_texts.h"
#include "model/layout.h"
#include "model/printable.h"
#include "model/str_to_int.h"
#include "slotplan/slot_plan_svg.h"

namespace zr80 {
namespace {

// Text for the page: control characters and broken UTF-8 made visible, then
// the characters HTML gives a meaning escaped, as the slot plan's SVG has them.
std::string esc(std::string_view raw) {
    // Returns finished HTML, so a text may pass through here once only: a second pass would turn
    // the & of an entity into &amp; and show the entity on the page.
    return xmlEscaped(raw);
}

std::string num(std::int64_t v) {
    return std::to_string(v);
}

// Browsers and QTextDocument read the same sheet; QTextDocument knows no
// flexbox or grid, so the layout is tables and blocks only. Its margins and
// paddings take pixels only, so lengths other than font sizes are in px.
constexpr const char* kStyle =
    R"(body { font-family: sans-serif; font-size: 8.5pt; color: #000000; }
h1 { font-size: 18pt; font-weight: bold; margin-top: 0px; margin-bottom: 2px; }
p.system { font-size: 13pt; margin-top: 0px; margin-bottom: 2px; }
p.file { color: #505050; margin-top: 0px; margin-bottom: 4px; }
h2 { font-size: 11.5pt; font-weight: bold; margin-top: 12px; margin-bottom: 4px; color: #1f3f6f; }
p { margin-top: 3px; margin-bottom: 4px; }
p.receiver { color: #b00000; font-weight: bold; }
p.stamp { margin-top: 12px; color: #505050; }
table.grid { border-collapse: collapse; margin-bottom: 6px; }
table.grid th { background-color: #dde4ee; font-weight: bold; text-align: left; border: 1px solid #a0a8b4; padding: 2px 4px; vertical-align: top; }
table.grid td { border: 1px solid #b4b4b4; padding: 2px 4px; vertical-align: top; }
table.grid td.label { background-color: #f2f4f7; }
table.grid td.num { text-align: right; }
table.grid th.num { text-align: right; }
table.grid tr.module td { background-color: #eef1f5; font-weight: bold; }
table.grid tr.total td { font-weight: bold; }
table.grid td.l1 { padding-left: 16px; }
table.grid td.l2 { padding-left: 28px; }
table.grid td.l3 { padding-left: 40px; }
table.grid td.fehler { color: #b00000; font-weight: bold; }
table.grid td.warnung { color: #a05a00; font-weight: bold; }
table.grid td.ok { color: #1e6b2c; font-weight: bold; }
table.grid td.hinweis { color: #30507f; }
table.grid td.sign { height: 36px; }
div.picture { margin-top: 2px; margin-bottom: 6px; }
div.picture svg { max-width: 100%; height: auto; }
)";

// A table of label and value pairs, two to a row, so that the facts of a
// system take half the height.
class FactTable {
  public:
    // The opening tag is written right here, so a section's heading has to be in the string before
    // the table object is created. The string is held by reference and must outlive the object.
    explicit FactTable(std::string& out) : out_(out) {
        out_ += "<table class=\"grid\" width=\"100%\" cellspacing=\"0\">\n";
    }
    // Closing happens when the object goes out of scope. With an odd number of pairs the last row
    // is still open, so two empty cells fill it: the 13 possible facts of a section would give
    // seven rows, the last one half empty. Text appended to the string while the object still
    // lives would land inside the table.
    ~FactTable() {
        if (open_) out_ += "<td class=\"label\"></td><td></td></tr>\n";
        out_ += "</table>\n";
    }
    // A copy would write into the same string and append the closing tags a second time.
    FactTable(const FactTable&) = delete;
    FactTable& operator=(const FactTable&) = delete;
    // `label` is our own text, `value` comes from the configuration.
    void row(const char* label, std::string_view value) {
        // The flag decides both ends of the row: the first pair opens it, the second closes it,
        // and then the flag flips. Label and value take 19% and 31%, so two pairs fill the 100%
        // width.
        out_ += open_ ? "" : "<tr>";
        out_ += "<td class=\"label\" width=\"19%\">";
        out_ += label;
        out_ += "</td><td width=\"31%\">" + esc(value) + "</td>";
        out_ += open_ ? "</tr>\n" : "";
        open_ = !open_;
    }

  private:
    std::string& out_;
    bool open_ = false;  // a row holds one pair so far
};

// The reference points into the configuration and stays good only as long as its node values are
// left alone.
const std::string& text(const Configuration& cfg, int i) {
    return cfg.nodeValues[static_cast<std::size_t>(i)].text;
}
std::int32_t value(const Configuration& cfg, int i) {
    return cfg.nodeValues[static_cast<std::size_t>(i)].value;
}

// Device index 0 is the Master and the others carry their index as number, so index 2 gives "Slave
// 2".
std::string deviceCaption(int d) {
    return d == 0 ? "Master" : "Slave " + num(d);
}

// "Master – Funkteilnehmer"; the caption alone when the device has no name.
std::string deviceTitle(const std::string& caption, const std::string& name) {
    // Both parts are escaped here and the result is markup, so callers append it without another
    // esc.
    return name.empty() ? esc(caption) : esc(caption) + " – " + esc(name);
}

void writeHead(std::string& out, const Configuration& cfg, const ReportInfo& info) {
    const std::string systemName = trim(text(cfg, kNodeSystem));
    out += "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n";
    // reportDateOf searches for this tag letter by letter, so the two literals must change
    // together. The tag comes before the title and thus before any text from the configuration;
    // the first match in the page is therefore this one.
    out += "<meta name=\"date\" content=\"" + esc(info.date) + "\">\n";
    out += "<meta name=\"generator\" content=\"zr80-config " + esc(toolVersion()) + "\">\n";
    out += "<title>Inbetriebnahmebericht";
    // An empty system name leaves out the dash as well, so the title never ends in a loose
    // separator.
    if (!systemName.empty()) out += " – " + esc(systemName);
    out += "</title>\n<style>\n";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n";
}

void writeTitle(std::string& out, const Configuration& cfg, const ReportInfo& info) {
    out += "<h1>Inbetriebnahmebericht</h1>\n";
    out += "<p class=\"system\">" + esc(contentText(cfg, kNodeSystem)) + "</p>\n";
    // The file by its name: the folders are the technician's, not the customer's.
    if (!info.fileName.empty())
        out +=
            "<p class=\"file\">Konfigurationsdatei: " + esc(baseFileName(info.fileName)) + "</p>\n";
}

void writeProject(std::string& out, const Configuration& cfg) {
    out += "<h2>Projektdaten</h2>\n";
    FactTable t(out);
    t.row("Auftrag", trim(contentText(cfg, kNodeAuftragNr)));
    t.row("Kunde", trim(contentText(cfg, kNodeKundenNr)));
}

void writeSystem(std::string& out, const Configuration& cfg) {
    out += "<h2>Systemdaten</h2>\n";
    FactTable t(out);
    t.row("Systemname", contentText(cfg, kNodeSystem));
    t.row("System-ID", num(value(cfg, kNodeSystemId)));
    t.row("globale Daten", contentText(cfg, kNodeGlobaleDaten));
    t.row("Entprell-Anzahl", contentText(cfg, kNodeEntprellAnzahl));
    t.row("Anzahl Geräte", contentText(cfg, kNodeAnzahlGeraete));
    t.row("Datum letzte Programmierung", contentText(cfg, kNodeDatum));
    t.row("benutzte PC-Version", contentText(cfg, kNodePcVersion));
    t.row("erkannte Firmware-Version", contentText(cfg, kNodeFirmwareVersion));
}

void writeRadio(std::string& out, const Configuration& cfg, const SlotPlan& plan) {
    out += "<h2>Funkeinstellungen</h2>\n";
    FactTable t(out);
    t.row("Frequenzband", contentText(cfg, kNodeFrequenzband));
    // The devices use the frequency of the band chosen; the other one stays unused.
    t.row("Frequenz", contentText(cfg, value(cfg, kNodeFrequenzband) == 0 ? kNodeFrequenz434
                                                                          : kNodeFrequenz868));
    t.row("Power", contentText(cfg, kNodePower));
    t.row("SF", contentText(cfg, kNodeSF));
    t.row("Bandbreite", contentText(cfg, kNodeBandbreite));
    t.row("Modulation", contentText(cfg, kNodeModulation));
    t.row("CodeKorrekturFaktor", contentText(cfg, kNodeCodeKorrekturFaktor));
    t.row("Meldeintervall", contentText(cfg, kNodeMeldeintervall));
    // Taken from the plan and not from the node's text, like the total row of the slot table, so
    // both places show the same number.
    t.row("Funkzyklus-Dauer", num(plan.cycleMs) + "ms");
    t.row("Timeout", contentText(cfg, kNodeTimeout));
    t.row("kürzester Sendungstakt", contentText(cfg, kNodeSendungstakt));
    t.row("Sendungswiederholungen", contentText(cfg, kNodeSendungswiederholungen));
}

// Everything before the first "<svg": an XML declaration, a doctype or a
// comment has no place inside an HTML page.
std::string svgElement(const std::string& svg) {
    // Only what stands before the element is cut off; the rest is kept to the end of the string.
    // Without an "<svg" the result is empty, which writeSlotPlan takes as having no picture.
    const std::size_t start = svg.find("<svg");
    return start == std::string::npos ? std::string() : svg.substr(start);
}

void writeSlotPlan(std::string& out, const SlotPlan& plan, const std::string& svg,
                   ReportPicture picture) {
    out += "<h2>Zeitplan des Funkzyklus</h2>\n";
    // In this mode the SVG argument is not looked at: the page only names the picture by its URL,
    // and whoever displays the page has to supply it. Otherwise the SVG goes inline, and if there
    // is none the whole block is dropped while the table below still appears.
    if (picture == ReportPicture::imageResource) {
        out += "<div class=\"picture\"><img src=\"";
        out += kReportPictureUrl;
        out += "\" width=\"" + num(kReportPictureWidth) + "\" alt=\"Zeitplan\"></div>\n";
    } else if (const std::string element = svgElement(svg); !element.empty()) {
        out += "<div class=\"picture\">\n" + element + "\n</div>\n";
    }
    out += "<table class=\"grid\" width=\"100%\" cellspacing=\"0\">\n";
    out +=
        "<thead><tr><th>Gerät</th><th class=\"num\">Start ms</th><th class=\"num\">Slot ms</th>"
        "<th class=\"num\">Sendezeit ms</th><th class=\"num\">Bytes</th>"
        "<th>wiederholt für</th></tr></thead>\n<tbody>\n";
    // Collected over the rows so that the footnote explaining the asterisk appears once, after the
    // table, and only if a row carries the mark.
    bool anySaturated = false;
    for (const SlotPlanRow& row : plan.rows) {
        out += "<tr><td>" + deviceTitle(row.caption, row.name);
        if (row.receiverOnly) out += "<br>(nur Empfänger)";
        out += "</td><td class=\"num\">" + num(row.startMs) + "</td><td class=\"num\">" +
               num(row.slotMs);
        if (row.saturated) {
            out += " *";
            anySaturated = true;
        }
        out += "</td><td class=\"num\">" + num(row.airMs) + "</td><td class=\"num\">" +
               num(row.bytesSent) + "</td><td>";
        std::string repeats;
        // The separator goes in front of each name except the first, so devices 0 and 2 give
        // "Master, Slave 2". An empty list shows as "-".
        for (int k : row.repeatsFor)
            repeats += (repeats.empty() ? "" : ", ") + deviceCaption(k);
        out += repeats.empty() ? "-" : esc(repeats);
        out += "</td></tr>\n";
    }
    out += "<tr class=\"total\"><td>Funkzyklus</td><td></td><td class=\"num\">" +
           num(plan.cycleMs) + "</td><td></td><td></td><td></td></tr>\n";
    out += "</tbody>\n</table>\n";
    if (anySaturated)
        out +=
            "<p>* Der Slot ist länger, als seine 16-Bit-Zelle fasst; das Gerät erhält "
            "65535 ms.</p>\n";
}

bool isDeviceNode(const Configuration& cfg, int i) {
    // The lower bound is needed because index 0 would pass the modulo test too. The parent test
    // then leaves only block starts that hang directly below the system node.
    return i >= kBlockSize && i % kBlockSize == 0 && cfg.parentOf(i) == kNodeSystem;
}

// One device: its visible nodes in tree order, each with its caption
// indented by depth and its text from the tree's Inhalt column.
void writeDevice(std::string& out, const Configuration& cfg, const std::vector<int>& order,
                 std::size_t at) {
    const int device = order[at];
    const TNodeValue& node = cfg.nodeValues[static_cast<std::size_t>(device)];
    const std::string name = trim(node.text);
    out += "<h2>" + deviceTitle(node.caption, name) + "</h2>\n";
    // The device's own Inhalt is its name, unless it only receives.
    if (const std::string own = contentText(cfg, device); own != name)
        out += "<p class=\"receiver\">" + esc(own) + "</p>\n";
    out += "<table class=\"grid\" width=\"100%\" cellspacing=\"0\">\n";
    out += "<thead><tr><th width=\"34%\">Element</th><th>Inhalt</th></tr></thead>\n<tbody>\n";
    const int depth = cfg.depthOf(device);
    // Relies on the order being depth first: the device's nodes follow it directly, up to the
    // first node that is no deeper than the device itself.
    for (std::size_t k = at + 1; k < order.size(); ++k) {
        const int i = order[k];
        // Counts from the device's direct children as level 0. With the device at depth 1, a node
        // at depth 2 gets level 0 and no indent, one at depth 3 gets level 1 and class l1.
        const int level = cfg.depthOf(i) - depth - 1;
        // Tested before visibility, so that a hidden node at the device's own level ends the table
        // too, instead of letting the next device's nodes run into it.
        if (level < 0) break;
        // Skips this node alone; nodes below it are asked for their own visibility.
        if (!cfg.isVisible(i)) continue;
        const TNodeValue& n = cfg.nodeValues[static_cast<std::size_t>(i)];
        const bool module = n.kind == tModul || n.kind == tRxD;
        out += module ? "<tr class=\"module\">" : "<tr>";
        // The style sheet has indents l1 to l3 only, so deeper nodes share the last one: level 5
        // becomes l3.
        out += level > 0 ? "<td class=\"l" + num(level < 3 ? level : 3) + "\">" : "<td>";
        out += esc(n.caption) + "</td><td>" + esc(contentText(cfg, i)) + "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
}

void writeDevices(std::string& out, const Configuration& cfg) {
    // The order is fetched once and shared: writeDevice gets the position of its device and reads
    // on from there.
    const std::vector<int> order = cfg.treeOrder();
    for (std::size_t k = 0; k < order.size(); ++k)
        if (isDeviceNode(cfg, order[k])) writeDevice(out, cfg, order, k);
}

std::string counted(int n, const char* one, const char* many) {
    // Zero takes the plural form, as in "0 Warnungen".
    return num(n) + " " + (n == 1 ? one : many);
}

void writeFindings(std::string& out, const std::vector<Finding>& findings) {
    out += "<h2>Ergebnis der Systemprüfung</h2>\n";
    // The empty case gets its own sentence, so a check without findings can be told from a section
    // left out.
    if (findings.empty()) {
        out += "<p>Keine Befunde</p>\n";
        return;
    }
    const FindingCounts c = countFindings(findings);
    out += "<p>" + counted(c.fehler, "Fehler", "Fehler") + ", " +
           counted(c.warnung, "Warnung", "Warnungen") + ", " +
           counted(c.hinweis, "Hinweis", "Hinweise") + "</p>\n";
    out += "<table class=\"grid\" width=\"100%\" cellspacing=\"0\">\n";
    out +=
        "<thead><tr><th width=\"11%\">Art</th><th width=\"29%\">Element</th>"
        "<th>Befund</th></tr></thead>\n<tbody>\n";
    for (const Finding& f : findings) {
        // The names must match the td classes in kStyle. A severity other than the first two is
        // shown as a Hinweis. Rows keep the order in which the findings were passed in.
        const char* cls = f.severity == Severity::fehler    ? "fehler"
                          : f.severity == Severity::warnung ? "warnung"
                                                            : "hinweis";
        out += "<tr><td class=\"";
        out += cls;
        out += "\">";
        out += severityText(f.severity);
        // A finding about the system as a whole has no path below the root.
        out += "</td><td>" + (f.path.empty() ? std::string("System") : esc(f.path)) + "</td><td>" +
               esc(f.text) + "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
}

// Which devices were written from the file, and whether they still hold what it
// would write.
void writeCommission(std::string& out, const ReportInfo& info) {
    out += "<h2>Stand der Inbetriebnahme</h2>\n";
    // The note stands in for the table and is shown only when there are no device states.
    if (info.commission.empty()) {
        out += "<p>" + esc(info.commissionNote) + "</p>\n";
        return;
    }
    out += "<table class=\"grid\" width=\"100%\" cellspacing=\"0\">\n";
    out +=
        "<thead><tr><th width=\"34%\">Gerät</th><th width=\"18%\">Stand</th>"
        "<th width=\"28%\">Geschrieben am</th><th>Firmware</th></tr></thead>\n<tbody>\n";
    for (const ReportDeviceState& d : info.commission) {
        // The state is compared as exact text, umlaut included, so a change of wording where the
        // states are made loses the colour here. An unknown state is still printed, just without a
        // class.
        const std::string cls = d.state == "geschrieben"     ? " class=\"ok\""
                                : d.state == "veraltet"      ? " class=\"warnung\""
                                : d.state == "unvollständig" ? " class=\"fehler\""
                                                             : "";
        // The dash for a missing value is an entity and therefore bypasses esc, which would make
        // its characters visible on the page.
        out += "<tr><td>" + deviceTitle(d.device, d.name) + "</td><td" + cls + ">" + esc(d.state) +
               "</td><td>" + (d.writtenAt.empty() ? "&ndash;" : esc(d.writtenAt)) + "</td><td>" +
               (d.firmware.empty() ? "&ndash;" : esc(d.firmware)) + "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
}

// Where technician and customer sign that the system was handed over.
void writeSignatures(std::string& out) {
    out += "<h2>Abnahme</h2>\n";
    out += "<table class=\"grid\" width=\"100%\" cellspacing=\"0\">\n";
    out +=
        "<thead><tr><th width=\"16%\"></th><th width=\"42%\">Techniker</th>"
        "<th width=\"42%\">Kunde</th></tr></thead>\n<tbody>\n";
    // The non-breaking spaces on two lines give the cell a height from its content, leaving room
    // to write even where the sheet's 36px is not applied.
    for (const char* line : {"Datum", "Name", "Unterschrift"})
        out += std::string("<tr><td class=\"label\">") + line +
               "</td><td class=\"sign\">&nbsp;<br>&nbsp;</td><td class=\"sign\">&nbsp;<br>"
               "&nbsp;</td></tr>\n";
    out += "</tbody>\n</table>\n";
}

std::string unescaped(std::string_view s) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    // One pass from left to right, and a replaced character is not looked at again. "&amp;lt;"
    // gives & at position 0, jumps to position 5 and copies "lt;", so the result is "&lt;" and not
    // "<". An & that starts none of the five entities is copied unchanged.
    for (std::size_t i = 0; i < s.size();) {
        bool matched = false;
        for (const auto& [entity, c] : kEntities) {
            // Near the end of the text substr returns fewer characters, which then simply do not
            // match.
            if (s.substr(i, entity.size()) == entity) {
                out += c;
                i += entity.size();
                matched = true;
                break;
            }
        }
        if (!matched) out += s[i++];
    }
    return out;
}

}  // namespace

std::string reportHtml(const Configuration& cfg, const SlotPlan& plan,
                       const std::vector<Finding>& findings, const std::string& slotPlanSvg,
                       const ReportInfo& info, ReportPicture picture) {
    std::string out;
    // Room set aside up front to spare repeated reallocation while the sections append; it is no
    // limit, a longer page still grows the string.
    out.reserve(256 * 1024);
    writeHead(out, cfg, info);
    writeTitle(out, cfg, info);
    writeProject(out, cfg);
    writeSystem(out, cfg);
    writeRadio(out, cfg, plan);
    writeSlotPlan(out, plan, slotPlanSvg, picture);
    writeDevices(out, cfg);
    writeFindings(out, findings);
    writeCommission(out, info);
    writeSignatures(out);
    // The same date as in the page head, here for the reader; reportDateOf does not look at this
    // line.
    out += "<p class=\"stamp\">Bericht erstellt am " + esc(info.date) + " mit zr80-config " +
           esc(toolVersion()) + "</p>\n";
    out += "</body>\n</html>\n";
    return out;
}

std::string reportFileName(const std::string& systemName, CivilDate day) {
    // If nothing usable is left of the system name, its underscore goes too, so the name has no
    // double underscore. If the word comes out as "Halle", the file name begins with
    // "Inbetriebnahmebericht_Halle_".
    const std::string name = fileNameWord(trim(printableText(systemName)));
    return "Inbetriebnahmebericht_" + (name.empty() ? std::string() : name + "_") +
           isoDateText(day) + ".pdf";
}

// The counterpart of writeHead: returns the date as it was before escaping. The result is empty if
// the tag is missing or its value has no closing quote, so callers cannot tell these cases from an
// empty date.
std::string reportDateOf(const std::string& html) {
    static constexpr std::string_view kMeta = "<meta name=\"date\" content=\"";
    const std::size_t start = html.find(kMeta);
    if (start == std::string::npos) return {};
    const std::size_t from = start + kMeta.size();
    // The first quote after the tag's start ends the value. This works because a quote inside the
    // date would have been escaped on writing.
    const std::size_t end = html.find('"', from);
    if (end == std::string::npos) return {};
    return unescaped(std::string_view(html).substr(from, end - from));
}

}  // namespace zr80
