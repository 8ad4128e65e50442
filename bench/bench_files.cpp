// Loading and saving the configuration file of a full system, against the
// floor of reading the same file into memory and splitting it into lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/atomic_file.h"
#include "firmware/intel_hex.h"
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

// Peak resident memory while the window loads a file of the largest size it
// reads (16 MiB) that is nothing but line ends, through the same readers as
// zr80ctl: the .hth load, the firmware tab's .hhx load and the HEX converter.
// The counter peakMB is the process's peak since the high-water mark was
// reset before the load (Linux: /proc/self/clear_refs).
std::int64_t peakKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    return -1;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_LoadFileOfLineEnds(benchmark::State& state) {
    const char* kinds[] = {"zr80-bench-lines.hth", "zr80-bench-lines.hhx", "zr80-bench-lines.hex"};
    const std::string file =
        (std::filesystem::temp_directory_path() / kinds[state.range(0)]).string();
    zr80::writeFileAtomically(file, std::string(zr80::kMaxReadSize, '\n'));
    Fixture f;
    std::int64_t peak = 0;
    for (auto _ : state) {
        resetPeak();
        std::string error;
        if (state.range(0) == 0) {
            f.session.files.loadConfigFile(file, error);
        } else if (state.range(0) == 1) {
            f.session.firmware().loadHhxFile(file);
        } else {
            std::string content;
            zr80::readWholeFile(file, content, error);
            benchmark::DoNotOptimize(zr80::firmware::parseIntelHex(content).ok);
        }
        peak = std::max(peak, peakKiB());
    }
    std::filesystem::remove(file);
    state.counters["peakMB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_LoadFileOfLineEnds)
    ->ArgName("hth_hhx_hex")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
