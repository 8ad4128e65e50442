/*
 * Computes the slot plan and the check's findings once, in commission(), and derives drawing and
 * report from that stored result. A timing failure is held as text there and turns back into an
 * exception when the report asks for the plan.
 */
#include "session/commissioning.h"

#include "model/str_to_int.h"
#include "slotplan/slot_plan_svg.h"

namespace zr80 {

const SlotPlan& Commissioning::timedPlan() const {
    if (!timed) throw EConvertError(noTiming);
    return plan;
}

SlotPlanDrawing Commissioning::drawing() const {
    return layoutSlotPlan(plan);
}

Commissioning commission(const Configuration& cfg, bool fileCompatible) {
    Commissioning c;
    try {
        c.plan = computeSlotPlan(cfg);
        // Reached only when computeSlotPlan returned; a throw skips it, so the check below runs
        // without a plan.
        c.timed = true;
    } catch (const EConvertError& e) {
        c.noTiming = e.what();
    }
    // Without timing the check runs without a plan and names the cause.
    c.findings =
        c.timed ? checkSystem(cfg, c.plan, fileCompatible) : checkSystem(cfg, fileCompatible);
    return c;
}

std::string commissioningReport(const Configuration& cfg, const Commissioning& c,
                                const ReportInfo& info, ReportPicture picture) {
    const SlotPlan& plan = c.timedPlan();
    const std::string svg =
        picture == ReportPicture::inlineSvg ? slotPlanSvg(layoutSlotPlan(plan)) : std::string();
    return reportHtml(cfg, plan, c.findings, svg, info, picture);
}

}  // namespace zr80
