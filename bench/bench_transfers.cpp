// The transfer sequences against the emulated ZR80 with a latency of 2 ms per
// exchange: a firmware update over the whole flash, a configuration read and
// a configuration write. The counters give the tool's own time beyond the
// exchanges' latency, in percent of it.
#include <benchmark/benchmark.h>

#include <sys/prctl.h>

#include <chrono>

#include "device/transfers.h"
#include "model/configuration.h"
#include "sim/emulated_bus.h"
#include "support/quiet_ports.h"

namespace {

using namespace zr80;
using namespace std::chrono;

constexpr int kLatencyMs = 2;

struct Rig {
    Rig() {
        // The emulated device's latency is a sleep: with the default timer
        // slack each one oversleeps by some 50 us, which is no time of the tool's.
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        bus.setRestartDelayMs(0);
        bus.device().settings().latencyMs = kLatencyMs;
        cfg.newSystemDefaults();
        cfg.buildSystemTree();
    }
    sim::EmulatedBus bus;
    Configuration cfg;
    testing_support::QuietPorts ports;
    device::Connection connection{bus, ports};
    device::Transfers transfers{connection, cfg, ports, ports, ports};
};

// Runs `body` per iteration and reports the time beyond requests × latency.
template <typename Body>
void measure(benchmark::State& state, Rig& rig, Body body) {
    double overheadSum = 0;
    double exchanges = 0;
    for (auto _ : state) {
        const std::uint64_t before = rig.bus.requestCount();
        const auto start = steady_clock::now();
        if (!body()) {
            state.SkipWithError("the sequence did not succeed");
            return;
        }
        const double ms = duration<double, std::milli>(steady_clock::now() - start).count();
        const double n = static_cast<double>(rig.bus.requestCount() - before);
        exchanges = n;
        overheadSum += (ms - n * kLatencyMs) / (n * kLatencyMs) * 100.0;
    }
    state.counters["exchanges"] = exchanges;
    state.counters["overhead_pct"] = overheadSum / static_cast<double>(state.iterations());
}

// The device restarts its application after a write: the connection follows
// it before the next round.
void followRestart(Rig& rig) {
    const auto until = steady_clock::now() + seconds(1);
    while (steady_clock::now() < until && !(rig.connection.usbOpen() && rig.bus.zr80Present() &&
                                            rig.connection.usbDevicePath() == rig.bus.zr80Path()))
        rig.connection.processHidEvents();
}

void BM_FirmwareWholeFlash(benchmark::State& state) {
    Rig rig;
    if (!rig.connection.USBenumerate()) return state.SkipWithError("no emulated device");
    device::FirmwareToWrite f;
    f.words.assign(protocol::kFlashSize, 0);
    for (std::uint32_t a = 0; a < protocol::kFlashSize; ++a)
        f.words[a] = static_cast<std::uint16_t>(a % 2 ? a & 0xFF : a * 3);
    // The largest image an update writes: from the end of the boot loader
    // to the calibration page.
    f.imageBottom = protocol::kBootloaderEnd + 1;
    f.imageTop = protocol::kCalibrationPage - 1;
    f.hhxDeviceCode = protocol::kKindBase;
    measure(state, rig, [&] {
        return device::runFirmwareUpdate(rig.transfers, rig.connection, f, seconds(2)) ==
               device::TransferResult::success;
    });
}
BENCHMARK(BM_FirmwareWholeFlash)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ConfigurationRead(benchmark::State& state) {
    Rig rig;
    if (!rig.connection.USBenumerate()) return state.SkipWithError("no emulated device");
    // A device with a configuration to read.
    if (rig.transfers.writeConfiguration() != device::TransferResult::success)
        return state.SkipWithError("the device could not be written");
    followRestart(rig);
    measure(state, rig,
            [&] { return rig.transfers.readConfiguration() == device::TransferResult::success; });
}
BENCHMARK(BM_ConfigurationRead)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ConfigurationWrite(benchmark::State& state) {
    Rig rig;
    if (!rig.connection.USBenumerate()) return state.SkipWithError("no emulated device");
    measure(state, rig, [&] {
        const bool ok = rig.transfers.writeConfiguration() == device::TransferResult::success;
        followRestart(rig);
        return ok;
    });
}
BENCHMARK(BM_ConfigurationWrite)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
