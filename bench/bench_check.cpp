// The system check and the slot plan of a full system (31 devices with four
// extension modules each), as the window runs them after every edit: together
// they must stay well below what an operator notices (5 ms).
#include <benchmark/benchmark.h>

#include "check/system_check.h"
#include "full_system.h"
#include "slotplan/slot_plan.h"
#include "slotplan/slot_plan_drawing.h"
#include "slotplan/slot_plan_svg.h"

namespace {

// Some findings to report, so that the check also builds texts and paths:
// outputs of every device read a Slave that is not there, and every device
// sends on a frequency of the 1 % band.
void spoilFullSystem(zr80::Configuration& cfg) {
    for (int d = 0; d < zr80::kMaxTreeDevices; ++d)
        cfg.cfgImage[static_cast<std::size_t>(zr80::slotAddress(d, 1) + zr80::kSlotOutput(0) +
                                              zr80::kOutQuelle)] = zr80::kQuelleLastDevice + 1;
    cfg.nodeValues[zr80::kNodeFrequenz868].text = "868100000";
    cfg.setData(zr80::kNodeFrequenz868);
    cfg.recalcTiming(false);
}

void BM_CheckFullSystem(benchmark::State& state) {
    zr80::Configuration cfg;
    zr80::bench::buildFullSystem(cfg);
    cfg.recalcTiming(false);
    if (state.range(0) != 0) spoilFullSystem(cfg);
    std::size_t findings = 0;
    for (auto _ : state) {
        const std::vector<zr80::Finding> f = zr80::checkSystem(cfg);
        findings = f.size();
        benchmark::DoNotOptimize(f.data());
    }
    state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_CheckFullSystem)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// What the window does after an edit: slot plan, check, picture layout.
void BM_CheckAndSlotPlanFullSystem(benchmark::State& state) {
    zr80::Configuration cfg;
    zr80::bench::buildFullSystem(cfg);
    cfg.recalcTiming(false);
    for (auto _ : state) {
        const zr80::SlotPlan plan = zr80::computeSlotPlan(cfg);
        const std::vector<zr80::Finding> f = zr80::checkSystem(cfg, plan);
        const zr80::SlotPlanDrawing drawing = zr80::layoutSlotPlan(plan);
        benchmark::DoNotOptimize(f.data());
        benchmark::DoNotOptimize(&drawing);
    }
}
BENCHMARK(BM_CheckAndSlotPlanFullSystem)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_SlotPlanSvgFullSystem(benchmark::State& state) {
    zr80::Configuration cfg;
    zr80::bench::buildFullSystem(cfg);
    cfg.recalcTiming(false);
    const zr80::SlotPlanDrawing drawing = zr80::layoutSlotPlan(zr80::computeSlotPlan(cfg));
    for (auto _ : state) {
        const std::string svg = zr80::slotPlanSvg(drawing);
        benchmark::DoNotOptimize(svg.data());
    }
}
BENCHMARK(BM_SlotPlanSvgFullSystem)->Unit(benchmark::kMicrosecond);

}  // namespace
