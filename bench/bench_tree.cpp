// Rebuilding the tree of a full system from its image: 31 devices with four
// extension modules each, the largest system there is.
#include <benchmark/benchmark.h>

#include "editing/editor.h"
#include "model/configuration.h"

namespace {

void buildFullSystem(zr80::Configuration& cfg) {
    cfg.newSystemDefaults();
    cfg.buildSystemTree();
    for (int d = 2; d < zr80::kMaxTreeDevices; ++d)
        cfg.addDevice(d);
    for (int d = 0; d < zr80::kMaxTreeDevices; ++d)
        for (int s = 1; s <= 4; ++s)
            cfg.addModule(d, s);
    cfg.writePattern();
}

void BM_RebuildTreeFullSystem(benchmark::State& state) {
    zr80::Configuration cfg;
    zr80::Editor editor(cfg);
    buildFullSystem(cfg);
    for (auto _ : state) {
        cfg.rebuildTree();  // ends with refreshAllNodes
        benchmark::DoNotOptimize(cfg.nodeValues[2048].value);
    }
    state.counters["nodes"] = cfg.nodeCount();
}
BENCHMARK(BM_RebuildTreeFullSystem)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_RefreshAllNodesFullSystem(benchmark::State& state) {
    zr80::Configuration cfg;
    zr80::Editor editor(cfg);
    buildFullSystem(cfg);
    for (auto _ : state)
        cfg.refreshAllNodes();
}
BENCHMARK(BM_RefreshAllNodesFullSystem)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
