// Loading and saving the configuration file of a full system, against the
// floor of reading the same file into memory and splitting it into lines.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "base/atomic_file.h"
#include "full_system.h"
#include "session/session.h"
#include "session/system_clock.h"

namespace {

struct Fixture {
    zr80::bench::QuietPorts quiet;
    zr80::SystemClock clock;
    zr80::Session session{quiet, quiet, clock};
    std::string file = (std::filesystem::temp_directory_path() / "zr80-bench-full.hth").string();
    Fixture() {
        session.startUp();
        zr80::bench::buildFullSystem(session.cfg);
        session.files.writeHthFile(file, {});
    }
    ~Fixture() { std::filesystem::remove(file); }
};

void BM_ReadAndSplitFloor(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        std::string content, error;
        zr80::readWholeFile(f.file, content, error);
        const auto lines = zr80::splitLines(content);
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_ReadAndSplitFloor)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_LoadFullSystemFile(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        std::string error;
        f.session.files.loadConfigFile(f.file, error);  // parse, rebuild, slot plan
        f.session.cfg.refreshAllNodes();
    }
    state.counters["devices"] = f.session.cfg.anzahlGeraete;
}
BENCHMARK(BM_LoadFullSystemFile)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_SaveFullSystemFile(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.session.cfg.writePattern();
        f.session.files.writeHthFile(f.file, {});
    }
}
BENCHMARK(BM_SaveFullSystemFile)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
