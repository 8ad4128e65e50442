// The editor on the largest system there is: showing the biggest panel, and
// committing edits, one of them a choice that recomputes the radio timing.
#include <benchmark/benchmark.h>

#include "full_system.h"
#include "session/session.h"
#include "session/system_clock.h"

namespace {

constexpr int kMasterOut1 = 2088;     // output node of the Master's base module
constexpr int kMeldeintervall = 41;   // a number, factor 10
constexpr int kSpreadingFactor = 25;  // a choice that enters the slot plan

struct Fixture {
    zr80::bench::QuietPorts quiet;
    zr80::SystemClock clock;
    zr80::Session session{quiet, quiet, clock};
    Fixture() {
        session.startUp();
        zr80::bench::buildFullSystem(session.cfg);
    }
};

void BM_ShowOutputNode(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.session.editor.showNode(kMasterOut1);
        benchmark::DoNotOptimize(f.session.editor.panels.output.ComboQuelle.selected);
    }
    state.counters["devices"] = f.session.cfg.anzahlGeraete;
}
BENCHMARK(BM_ShowOutputNode)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Operates `control` of the shown panel, alternating between two values so
// that every commit changes the image.
void operateAlternating(benchmark::State& state, int node, const char* control, const char* a,
                        const char* b) {
    Fixture f;
    zr80::Editor& editor = f.session.editor;
    editor.showNode(node);
    for (const char* value : {b, a}) {
        if (const auto error = editor.operate(control, value)) {
            state.SkipWithError(error->c_str());
            return;
        }
    }
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        benchmark::DoNotOptimize(editor.operate(control, flip ? b : a));
    }
}

void BM_CommitNumberEdit(benchmark::State& state) {
    operateAlternating(state, kMeldeintervall, "MEsingle", "4000", "4015");
}
BENCHMARK(BM_CommitNumberEdit)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ChoiceRecalculatesTiming(benchmark::State& state) {
    operateAlternating(state, kSpreadingFactor, "ComboSingle", "#0", "#2");
}
BENCHMARK(BM_ChoiceRecalculatesTiming)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
