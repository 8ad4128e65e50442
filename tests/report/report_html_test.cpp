// The commissioning report as HTML: what it holds, in which order, and that
// texts from a file can neither break the page nor pull anything in.
#include "report/report_html.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/version.h"
#include "full_system.h"
#include "model/configuration.h"
#include "model/element_texts.h"
#include "model/layout.h"
#include "model/tree_fixture.h"

namespace zr80 {
namespace {

using testing_support::StartedSystem;

// Starts with an XML declaration so that PageIsSelfContained can check that it is dropped when the
// picture is set into the page. It holds exactly one opening and one closing svg tag, which the
// counts there rely on.
const char* const kSvg =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"40\">"
    "<rect x=\"0\" y=\"0\" width=\"200\" height=\"40\" fill=\"#ccc\"/></svg>\n";

// Counts matches that do not overlap, since the search resumes behind each hit. `what` must not be
// empty: the position would then never advance and the loop would not end.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// The cells of the first table row whose first cell reads `firstCell`, each
// as its text with the tags removed; empty when there is no such row.
std::vector<std::string> rowCells(const std::string& html, const std::string& firstCell) {
    for (std::size_t row = html.find("<tr"); row != std::string::npos;
         row = html.find("<tr", row + 1)) {
        const std::size_t end = html.find("</tr>", row);
        std::vector<std::string> cells;
        // Starts behind the "<tr" itself, which would otherwise match "<t" too. When no further
        // cell exists, find returns npos, which is not below `end`, so the loop stops there as
        // well.
        for (std::size_t at = html.find("<t", row + 3); at < end; at = html.find("<t", at + 1)) {
            // "<t" also begins tags such as <table or <tbody, which are no cells.
            if (html.compare(at, 3, "<td") != 0 && html.compare(at, 3, "<th") != 0) continue;
            const std::size_t open = html.find('>', at) + 1;
            const std::size_t close = html.find("</t", open);
            std::string cell;
            bool inTag = false;
            // The order of the three tests keeps both brackets out: '<' sets inTag before the
            // copy, '>' clears it after. Entities are not decoded, so an escaped text has to be
            // compared in its escaped form, such as "Slave &lt;1&gt;".
            for (char c : html.substr(open, close - open)) {
                if (c == '<') inTag = true;
                if (!inTag) cell += c;
                if (c == '>') inTag = false;
            }
            cells.push_back(cell);
            // Goes on behind this cell's content; the closing tag itself cannot match, as it reads
            // "</t".
            at = close;
        }
        // Rows without cells are passed over before cells[0] is read.
        if (!cells.empty() && cells[0] == firstCell) return cells;
    }
    return {};
}

// The value beside the fact `label` (the system's facts stand two to a row);
// empty when there is no such fact.
std::string fact(const std::string& html, const std::string& label) {
    // Matches the label cell with its exact attributes, so a change to the class or width in the
    // report makes every fact come back empty.
    const std::string cell = "<td class=\"label\" width=\"19%\">" + label + "</td>";
    const std::size_t at = html.find(cell);
    if (at == std::string::npos) return {};
    // Skips the opening tag of the neighbouring cell, whatever its attributes. Unlike rowCells,
    // tags inside the value would be kept.
    const std::size_t open = html.find('>', at + cell.size()) + 1;
    return html.substr(open, html.find("</td>", open) - open);
}

// The text has to be in place before setData is called, because setData is given only the node's
// index.
void setText(Configuration& cfg, int node, const std::string& text) {
    cfg.nodeValues[static_cast<std::size_t>(node)].text = text;
    cfg.setData(node);
}

// The started system with a project, a customer and two named devices, whose texts the tests look
// for in the page. StartedSystem is a base class, so its tree is already built when the
// constructor body here sets the texts.
class ReportOfTwoDevices : public ::testing::Test, protected StartedSystem {
  protected:
    ReportOfTwoDevices() {
        setText(cfg, kNodeSystem, "Kläranlage Nord");
        setText(cfg, kNodeAuftragNr, "A12345678");
        setText(cfg, kNodeKundenNr, "K77001");
        setText(cfg, deviceBase(0), "Pumpwerk");
        setText(cfg, deviceBase(1), "Hochbehälter");
    }
    // Computes the slot plan anew at each call, so a test changes cfg first and then asks for the
    // report. The path carries folders on purpose, to show that only the file name is printed; the
    // commissioning list and its note stay empty.
    std::string report(const std::vector<Finding>& findings = {},
                       ReportPicture picture = ReportPicture::inlineSvg) {
        return reportHtml(cfg, computeSlotPlan(cfg), findings, kSvg,
                          {"15.12.2026", "/home/technik/anlagen/nord.hth", {}, {}}, picture);
    }
};

TEST_F(ReportOfTwoDevices, HoldsProjectSystemAndRadioDataDateAndVersion) {
    const std::string html = report();
    EXPECT_NE(html.find("<h1>Inbetriebnahmebericht</h1>"), std::string::npos);
    for (const std::string& piece : {
             std::string("Kläranlage Nord"),
             std::string("A12345678"),
             std::string("K77001"),
             std::string("nord.hth"),
             contentText(cfg, kNodeEntprellAnzahl),
             contentText(cfg, kNodeAnzahlGeraete),
             std::string("869.500.000 Hz"),
             std::string("250 kHz"),
             contentText(cfg, kNodeSendungstakt),
             std::string("Bericht erstellt am 15.12.2026 mit zr80-config ") + toolVersion(),
         })
        EXPECT_NE(html.find(piece), std::string::npos) << piece;
    // The search above only proves that a text occurs somewhere; these lines tie the value to its
    // label.
    EXPECT_EQ(fact(html, "Auftrag"), "A12345678");
    EXPECT_EQ(fact(html, "Kunde"), "K77001");
    EXPECT_EQ(reportDateOf(html), "15.12.2026");
    // The file by its name; the technician's folders stay out of it.
    EXPECT_NE(html.find("Konfigurationsdatei: nord.hth</p>"), std::string::npos);
    EXPECT_EQ(html.find("/home/technik"), std::string::npos);
}

TEST_F(ReportOfTwoDevices, ShowsTheFrequencyOfTheChosenBandOnly) {
    struct Case {
        int band;
        const char* shown;
        const char* unused;
    };
    // The unused frequency is given without its unit, so it is found in whatever form it might
    // still appear.
    for (const Case& c :
         {Case{1, "869.500.000 Hz", "433.920.000"}, Case{0, "433.920.000 Hz", "869.500.000"}}) {
        cfg.nodeValues[kNodeFrequenzband].value = c.band;
        cfg.setData(kNodeFrequenzband);
        const std::string html = report();
        EXPECT_EQ(fact(html, "Frequenz"), c.shown) << c.band;
        EXPECT_EQ(html.find(c.unused), std::string::npos) << c.band;
    }
}

TEST_F(ReportOfTwoDevices, SectionsComeInTheirOrder) {
    // One finding is passed in so that its text stands between the heading of the check and the
    // closing line.
    const std::string html = report({{Severity::warnung, "r", 0, "Master", "Befundtext"}});
    std::size_t last = 0;
    // Each search starts at the top of the page, so an entry must be a text whose first occurrence
    // is the section meant. The device titles therefore end in </h2>: the timing table shows the
    // same titles earlier, but in cells.
    for (const char* heading :
         {"<h1>Inbetriebnahmebericht", "Projektdaten</h2>", "Systemdaten</h2>",
          "Funkeinstellungen</h2>", "<svg", "<th>Gerät</th>", "Master – Pumpwerk</h2>",
          "Slave 1 – Hochbehälter</h2>", "Ergebnis der Systemprüfung</h2>", "Befundtext",
          "Bericht erstellt am"}) {
        const std::size_t at = html.find(heading);
        // Stops the test here, as npos would count as greater than any position and pass the next
        // check.
        ASSERT_NE(at, std::string::npos) << heading;
        EXPECT_GT(at, last) << heading;
        last = at;
    }
}

TEST_F(ReportOfTwoDevices, DeviceSectionsWalkTheVisibleTree) {
    // The counts of 2 below stand for one match in each of the two devices. The leading '>' ties a
    // caption to the start of its cell.
    const std::string html = report();
    // Every visible node below a device with its Inhalt; hidden values stay out.
    EXPECT_EQ(count(html, ">Repeaterfunktion</td><td>-</td>"), 2u);
    EXPECT_EQ(count(html, ">Sonderfunktionen</td><td>-</td>"), 2u);
    EXPECT_EQ(count(html, ">Grundmodul</td>"), 2u);
    EXPECT_EQ(count(html, ">Eingang in3</td><td>Digitaleingang</td>"), 2u);
    EXPECT_EQ(count(html, ">Kombination Nr. 4</td><td>-keine-</td>"), 2u);
    // The Master's first output follows Slave1's in1 (the arrow escaped).
    EXPECT_NE(html.find(">Ausgang out1</td><td>= (dig)Slave1: in1  --&gt; 1:1</td>"),
              std::string::npos);
    for (const char* hidden : {"Schwelle On", "myID", "Typ dig/ana", "OutFlags", "SF #02 Timer1"})
        EXPECT_EQ(html.find(hidden), std::string::npos) << hidden;
    // Inputs are indented below their module, combinations below their group.
    EXPECT_NE(html.find("<td class=\"l1\">Eingang in1</td>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"l2\">Kombination Nr. 1</td>"), std::string::npos);
}

TEST_F(ReportOfTwoDevices, ReceiverOnlyAndRepeaterShowInSectionAndTiming) {
    // Slave1 repeats for the Master and only receives.
    const int B1 = deviceBase(1);
    // Bit n of the repeater word stands for device n, so the value 1 means the Master.
    cfg.cfgImage[static_cast<std::size_t>(B1 + kDevAddrRepeaterLow)] = 1;
    cfg.cfgImage[static_cast<std::size_t>(B1 + kDevAddrSonderfunktionen)] = 1
                                                                            << kSfBitNurEmpfaenger;
    // The words above went straight into cfgImage, past the nodes, so the nodes are refreshed
    // before the report is made.
    cfg.refreshAllNodes();
    const std::string html = report();
    EXPECT_NE(html.find("<p class=\"receiver\">!!! Gerät ist nur ein Empfänger !!!</p>"),
              std::string::npos);
    // Once only: the Master's section has no such line, and the timing table uses the short form
    // "(nur Empfänger)".
    EXPECT_EQ(count(html, "!!! Gerät ist nur ein Empfänger !!!"), 1u);
    // The marker follows the name without a blank in the text of the cell, and the row is found
    // only with both together.
    const std::vector<std::string> timing = rowCells(html, "Slave 1 – Hochbehälter(nur Empfänger)");
    // Guards the index 5 below, since rowCells returns an empty vector when the row is not found.
    ASSERT_EQ(timing.size(), 6u);
    EXPECT_EQ(timing[0], "Slave 1 – Hochbehälter(nur Empfänger)");
    EXPECT_EQ(timing[5], "Master");
    EXPECT_NE(html.find(">Repeaterfunktion</td><td> für Master</td>"), std::string::npos);
}

TEST_F(ReportOfTwoDevices, FindingsWithSeverityPathAndTextOrNone) {
    EXPECT_NE(report().find("<p>Keine Befunde</p>"), std::string::npos);

    // One error, two warnings and one hint, so that the summary line must show both singular and
    // plural forms.
    const std::vector<Finding> findings = {
        {Severity::fehler, "a", 2049, "Master/Grundmodul", "Quelle fehlt"},
        {Severity::warnung, "b", 4096, "Slave 1", "Slot zu kurz"},
        {Severity::warnung, "c", 4096, "Slave 1", "Timeout knapp"},
        {Severity::hinweis, "d", 0, "", "System ohne Namen"},
    };
    const std::string html = report(findings);
    EXPECT_EQ(html.find("Keine Befunde"), std::string::npos);
    EXPECT_NE(html.find("<p>1 Fehler, 2 Warnungen, 1 Hinweis</p>"), std::string::npos);
    EXPECT_EQ(rowCells(html, "Fehler"),
              (std::vector<std::string>{"Fehler", "Master/Grundmodul", "Quelle fehlt"}));
    // A finding with an empty path is shown under "System".
    EXPECT_EQ(rowCells(html, "Hinweis"),
              (std::vector<std::string>{"Hinweis", "System", "System ohne Namen"}));
    // rowCells returns only the first row for a severity, so the second warning could not be
    // reached that way. Each text is looked for at the end of its row instead.
    for (const Finding& f : findings)
        EXPECT_NE(html.find("</td><td>" + f.text + "</td></tr>"), std::string::npos) << f.text;
}

TEST_F(ReportOfTwoDevices, TimingTableCarriesThePlanRowByRow) {
    // A hand-made plan in place of the computed one. Almost every figure differs from the others,
    // so a swapped column is noticed, and the sums fit: the slave starts at 678, where the
    // Master's slot ends, and 678 + 65535 gives the cycle of 66213.
    SlotPlan plan;
    SlotPlanRow master;
    master.caption = "Master";
    master.name = "Pumpwerk";
    master.startMs = 0;
    master.slotMs = 678;
    master.airMs = 91;
    master.bytesSent = 23;
    SlotPlanRow slave = master;
    slave.device = 1;
    slave.caption = "Slave 1";
    // An empty name leaves the caption alone, without the dash.
    slave.name = "";
    slave.startMs = 678;
    slave.slotMs = 65535;
    slave.airMs = 4321;
    slave.bytesSent = 57;
    // Device indices, printed as "Master, Slave 3"; the Master's own empty list becomes "-".
    slave.repeatsFor = {0, 3};
    // Adds the star behind the slot length and the footnote below the table.
    slave.saturated = true;
    plan.rows = {master, slave};
    plan.cycleMs = 66213;
    const std::string html = reportHtml(cfg, plan, {}, kSvg, {"15.12.2026", "", {}, {}});
    EXPECT_EQ(rowCells(html, "Master – Pumpwerk"),
              (std::vector<std::string>{"Master – Pumpwerk", "0", "678", "91", "23", "-"}));
    EXPECT_EQ(
        rowCells(html, "Slave 1"),
        (std::vector<std::string>{"Slave 1", "678", "65535 *", "4321", "57", "Master, Slave 3"}));
    EXPECT_EQ(rowCells(html, "Funkzyklus"),
              (std::vector<std::string>{"Funkzyklus", "", "66213", "", "", ""}));
    EXPECT_NE(html.find("<p>* Der Slot ist länger"), std::string::npos);
    // The duration among the system facts has to come from the plan passed in, not from the values
    // held in cfg.
    EXPECT_EQ(fact(html, "Funkzyklus-Dauer"), "66213ms");
    // No file name, no line for it.
    EXPECT_EQ(html.find("Konfigurationsdatei"), std::string::npos);
}

TEST_F(ReportOfTwoDevices, TextsFromTheFileComeOutEscaped) {
    setText(cfg, deviceBase(1), "<script>\x07&\"'");
    // Set without setData, so only the node's text holds this value, and the report has to escape
    // it from there.
    cfg.nodeValues[kNodeAuftragNr].text = "<script>\x01&\"";
    setText(cfg, kNodeSystem, "<b>Anlage</b>\x1b[2J");
    const std::vector<Finding> findings = {
        {Severity::fehler, "x", 4096, "Slave 1/<i>", "<img src=x onerror=alert(1)>"}};
    const std::string html =
        reportHtml(cfg, computeSlotPlan(cfg), findings, kSvg, {"<15.12.2026>", "<a>.hth", {}, {}});
    // These searches cover the whole page, so they hold only as long as the report's own markup
    // uses none of these tags.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("<a>"), std::string::npos);
    EXPECT_EQ(html.find('\x07'), std::string::npos);
    EXPECT_EQ(html.find('\x1b'), std::string::npos);
    // Two steps show in the results: a control character becomes readable text such as \x07, and
    // markup characters become entities. The name made of <script>, byte 7, &, " and ' thus ends
    // in \x07&amp;&quot;&#39;.
    for (const char* escaped : {
             "Slave 1 – &lt;script&gt;\\x07&amp;&quot;&#39;</h2>",
             "&lt;script&gt;\\x01&amp;&quot;</td>",
             "<p class=\"system\">&lt;b&gt;Anlage&lt;/b&gt;\\x1B[2J</p>",
             "&lt;img src=x onerror=alert(1)&gt;",
             "Slave 1/&lt;i&gt;",
             "Konfigurationsdatei: &lt;a&gt;.hth",
             "<meta name=\"date\" content=\"&lt;15.12.2026&gt;\">",
         })
        EXPECT_NE(html.find(escaped), std::string::npos) << escaped;
    // Reading the date back undoes the escaping, so the caller gets the text that was passed in.
    EXPECT_EQ(reportDateOf(html), "<15.12.2026>");
}

TEST_F(ReportOfTwoDevices, PageIsSelfContained) {
    const std::string html = report();
    // rfind with position 0 can match only at the very start, so this asks whether the page begins
    // with the doctype.
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("<style>"), std::string::npos);
    // Any href is refused, even one within the page, while src is refused only with a web address.
    // The namespace in the svg tag is an address too, but matches none of these patterns.
    for (const char* external : {"src=\"http", "href=", "<link", "<script", "url(", "@import"})
        EXPECT_EQ(html.find(external), std::string::npos) << external;
    // The picture once, without its XML declaration.
    EXPECT_EQ(count(html, "<svg"), 1u);
    EXPECT_EQ(count(html, "</svg>"), 1u);
    EXPECT_EQ(html.find("<?xml"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
}

TEST_F(ReportOfTwoDevices, PictureAsImageResourceForTheDocumentLayout) {
    const std::string html = report({}, ReportPicture::imageResource);
    // The pattern runs from src to width, so the two attributes must stay next to each other and
    // in this order.
    EXPECT_EQ(count(html, std::string("<img src=\"") + kReportPictureUrl + "\" width=\"680\""), 1u);
    EXPECT_EQ(html.find("<svg"), std::string::npos);
}

TEST(ReportPicture, NoSvgGivenNoPicture) {
    StartedSystem s;
    // With an empty svg text the block around the picture must go as well, not just the picture,
    // while the timing table still follows.
    const std::string html =
        reportHtml(s.cfg, computeSlotPlan(s.cfg), {}, "", {"1.1.2027", "", {}, {}});
    EXPECT_EQ(html.find("<svg"), std::string::npos);
    EXPECT_EQ(html.find("class=\"picture\""), std::string::npos);
    EXPECT_NE(html.find("<th>Gerät</th>"), std::string::npos);
}

TEST(ReportOfAFullSystem, NamesEveryDeviceWithAllItsModules) {
    Configuration cfg;
    bench::buildFullSystem(cfg);
    for (int d = 0; d < kMaxTreeDevices; ++d)
        setText(cfg, deviceBase(d), "Station " + std::to_string(100 + d));
    const std::string html =
        reportHtml(cfg, computeSlotPlan(cfg), {}, kSvg, {"15.12.2026", "voll.hth", {}, {}});
    for (int d = 0; d < kMaxTreeDevices; ++d) {
        // Built the way the report titles a device: the Master has no number, the slaves carry
        // their index, and the name follows after a dash.
        const std::string title = (d == 0 ? std::string("Master") : "Slave " + std::to_string(d)) +
                                  " – Station " + std::to_string(100 + d);
        EXPECT_EQ(count(html, "<h2>" + title + "</h2>"), 1u) << title;
        // Title, start, slot, air time, bytes and repeated devices; a missing row would give 0
        // cells.
        EXPECT_EQ(rowCells(html, title).size(), 6u) << title;  // its timing row
    }
    // The number 31 is written out and has to agree with kMaxTreeDevices, as each device shows one
    // Grundmodul.
    EXPECT_EQ(count(html, ">Grundmodul</td>"), 31u);
    for (int m = 1; m <= 4; ++m)
        EXPECT_EQ(count(html, ">Erweiterung " + std::to_string(m) + " (4in4out)</td>"), 31u);
    // Five modules per device, the Grundmodul and four extensions, each with its own in4 and out4:
    // 31 x 5 = 155 matches.
    EXPECT_EQ(count(html, ">Eingang in4</td>"), 31u * 5);
    EXPECT_EQ(count(html, ">Ausgang out4</td>"), 31u * 5);
    EXPECT_EQ(count(html, ">Kombination Nr. 2</td>"), 31u * 5);
}

TEST_F(ReportOfTwoDevices, EndsWithABlockForTechnicianAndCustomerToSign) {
    const std::string html = report();
    const std::size_t block = html.find("<h2>Abnahme</h2>");
    ASSERT_NE(block, std::string::npos);
    EXPECT_GT(block, html.find("<h2>Ergebnis der Systemprüfung</h2>"));
    // Only the part from the heading on is searched, because rowCells returns the first fitting
    // row and an empty first cell may occur earlier in the page.
    EXPECT_EQ(rowCells(html.substr(block), ""),
              (std::vector<std::string>{"", "Techniker", "Kunde"}));
    for (const char* line : {"Datum", "Name", "Unterschrift"})
        EXPECT_EQ(rowCells(html.substr(block), line).size(), 3u) << line;
}

// Between the findings and the signatures: which devices are written, or why
// nothing is known of it.
TEST_F(ReportOfTwoDevices, TellsWhichDevicesAreWritten) {
    ReportInfo info{"15.12.2026", "nord.hth", {}, {}};
    // Each entry gives caption, name, state, time of writing and firmware. The three cover a
    // written device, an outdated one without firmware and an open one with neither time nor
    // firmware.
    info.commission = {{"Master", "Pumpwerk", "geschrieben", "15.12.2026 21:30", "00.30"},
                       {"Slave <1>", "", "veraltet", "14.12.2026 08:00", ""},
                       {"Slave 2", "", "offen", "", ""}};
    std::string html = reportHtml(cfg, computeSlotPlan(cfg), {}, kSvg, info);
    const std::size_t table = html.find("<h2>Stand der Inbetriebnahme</h2>");
    ASSERT_NE(table, std::string::npos);
    EXPECT_GT(table, html.find("<h2>Ergebnis der Systemprüfung</h2>"));
    EXPECT_LT(table, html.find("<h2>Abnahme</h2>"));
    // Cut off at this heading because the timing table above also has a row starting with "Gerät"
    // and one starting with "Master – Pumpwerk", and rowCells would return those first.
    const std::string part = html.substr(table);
    EXPECT_EQ(rowCells(part, "Gerät"),
              (std::vector<std::string>{"Gerät", "Stand", "Geschrieben am", "Firmware"}));
    EXPECT_EQ(rowCells(part, "Master – Pumpwerk"),
              (std::vector<std::string>{"Master – Pumpwerk", "geschrieben", "15.12.2026 21:30",
                                        "00.30"}));
    // Caption and name share one cell, so five fields give four columns. The missing firmware
    // appears as the entity &ndash;, which rowCells leaves undecoded.
    EXPECT_EQ(
        rowCells(part, "Slave &lt;1&gt;"),
        (std::vector<std::string>{"Slave &lt;1&gt;", "veraltet", "14.12.2026 08:00", "&ndash;"}));
    EXPECT_EQ(rowCells(part, "Slave 2"),
              (std::vector<std::string>{"Slave 2", "offen", "&ndash;", "&ndash;"}));
    // The state also selects the class of its cell: "geschrieben" gives ok, "veraltet" gives
    // warnung.
    EXPECT_NE(part.find("<td class=\"ok\">geschrieben</td>"), std::string::npos);
    EXPECT_NE(part.find("<td class=\"warnung\">veraltet</td>"), std::string::npos);

    // Without entries the note takes the place of the table directly below the heading, and it is
    // escaped like the other texts.
    info.commission.clear();
    info.commissionNote = "Keine Aufzeichnung: <noch> nicht gespeichert.";
    html = reportHtml(cfg, computeSlotPlan(cfg), {}, kSvg, info);
    EXPECT_NE(html.find("<h2>Stand der Inbetriebnahme</h2>\n<p>Keine Aufzeichnung: &lt;noch&gt; "
                        "nicht gespeichert.</p>"),
              std::string::npos);
}

TEST(ReportFileName, NamesSystemAndDayInAFormEveryFileSystemTakes) {
    struct Case {
        const char* system;
        const char* name;
    };
    // Outer blanks are dropped, while inner ones and the characters / : * ? become one underscore
    // each. "A/B:C*?" therefore turns into "A_B_C__", and the separator before the date makes the
    // third underscore. Umlauts stay. A name that is empty or all blanks disappears together with
    // its separator.
    const Case cases[] = {
        {"Wasserwerk Talheim", "Inbetriebnahmebericht_Wasserwerk_Talheim_2026-12-16.pdf"},
        {"  Kläranlage Nord ", "Inbetriebnahmebericht_Kläranlage_Nord_2026-12-16.pdf"},
        {"A/B:C*?", "Inbetriebnahmebericht_A_B_C___2026-12-16.pdf"},
        {"", "Inbetriebnahmebericht_2026-12-16.pdf"},
        {"   ", "Inbetriebnahmebericht_2026-12-16.pdf"},
    };
    // The date goes in as day, month, year and comes out with the year first.
    for (const Case& c : cases)
        EXPECT_EQ(reportFileName(c.system, {16, 12, 2026}), c.name) << c.system;
}

}  // namespace
}  // namespace zr80
