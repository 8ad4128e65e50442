#pragma once

#include <string>
#include <vector>

#include "base/civil_date.h"
#include "check/finding.h"
#include "slotplan/slot_plan.h"

namespace zr80 {

class Configuration;

// One device's line in the report's table of what is commissioned.
struct ReportDeviceState {
    std::string device;     // "Slave 1"
    std::string name;       // its name, "Brunnen 1"; may be empty
    std::string state;      // "offen", "geschrieben", "veraltet"
    std::string writtenAt;  // "15.12.2026 21:30"; empty: never written
    std::string firmware;   // "00.30"; empty: unknown
};

// What the report says about itself.
struct ReportInfo {
    std::string date;      // the day of the report, "15.12.2026" (germanDateText)
    std::string fileName;  // the configuration file it describes (shown without its
                           // folders); empty for none
    // Which devices are written, from the record beside the file; without
    // one, `commissionNote` says why there is no table.
    std::vector<ReportDeviceState> commission;
    std::string commissionNote;
};

// How the slot-plan picture enters the page: as the SVG text itself (a
// self-contained page for a browser), or as an image the caller supplies
// under kReportPictureUrl (QTextDocument, which cannot show inline SVG).
enum class ReportPicture { inlineSvg, imageResource };

// Name of the picture's image resource in ReportPicture::imageResource pages.
inline constexpr const char* kReportPictureUrl = "zr80:slotplan";

// Width in CSS pixels at which an imageResource page shows the picture: the
// text width of an A4 page with 15 mm margins at 96 dpi. A writer that knows
// the picture's shape may fit it to its pages instead.
inline constexpr int kReportPictureWidth = 680;

// The commissioning report of a system as one HTML page in German: project
// and system data, radio settings, the slot plan with its timing table, every
// device with its modules and their texts, the findings of the system check,
// which devices are written (and when, with what firmware), a block for
// technician and customer to sign, the date and the tool's
// version; compact enough that a system of five devices fits four A4 pages. Every text from the
// configuration is made printable and escaped. The page uses no scripts, no external files and only
// what QTextDocument lays out well, so the same page serves the PDF.
// `slotPlanSvg` is a complete <svg> document (an XML declaration before it is
// dropped); with ReportPicture::imageResource it is not used.
std::string reportHtml(const Configuration& cfg, const SlotPlan& plan,
                       const std::vector<Finding>& findings, const std::string& slotPlanSvg,
                       const ReportInfo& info, ReportPicture picture = ReportPicture::inlineSvg);

// The name a report of the system is proposed under:
// "Inbetriebnahmebericht_Wasserwerk_Talheim_2026-12-16.pdf".
std::string reportFileName(const std::string& systemName, CivilDate day);

// The report's date as reportHtml wrote it into the page's <meta name="date">,
// empty when the page has none. The PDF repeats it in every page's footer.
std::string reportDateOf(const std::string& html);

}  // namespace zr80
