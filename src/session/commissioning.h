#pragma once

#include <string>
#include <vector>

#include "check/finding.h"
#include "check/system_check.h"
#include "report/report_html.h"
#include "slotplan/slot_plan.h"
#include "slotplan/slot_plan_drawing.h"

namespace zr80 {

class Configuration;

// What the check pane, the report and zr80ctl check, timing and report show
// of a system: its slot plan, the findings of the system check over it, and
// the plan's drawing. Without a number in the spreading factor there is no
// timing: the plan stays empty and the findings say why.
struct Commissioning {
    bool timed = false;
    SlotPlan plan;                  // empty unless timed
    std::string noTiming;           // why there is no plan, as the timing said it
    std::vector<Finding> findings;  // in the check's order

    // The plan; without timing throws the EConvertError the timing raised.
    const SlotPlan& timedPlan() const;
    // The plan laid out for the screen, the PDF and the SVG.
    SlotPlanDrawing drawing() const;
};

// `fileCompatible` false: the configuration came from a file of an older
// version of the tool (the check says so).
Commissioning commission(const Configuration& cfg, bool fileCompatible = true);

// The commissioning report of `cfg` as one HTML page, with the slot plan's
// picture inline (a page for a browser) or as the image resource the PDF
// supplies. Throws EConvertError without timing: the report needs the plan.
std::string commissioningReport(const Configuration& cfg, const Commissioning& c,
                                const ReportInfo& info,
                                ReportPicture picture = ReportPicture::inlineSvg);

}  // namespace zr80
