// One request/answer pair through the whole device stack (request builder,
// sealing, THidDevice, bus, emulated device, validation, header decoding,
// dispatch) against the emulated ZR80 at zero latency.
#include <benchmark/benchmark.h>

#include "device/connection.h"
#include "sim/emulated_bus.h"
#include "support/quiet_ports.h"

namespace {

void BM_RequestAnswerPair(benchmark::State& state) {
    std::string warning;
    auto bus = zr80::sim::makeEmulatedBus({}, warning);
    zr80::testing_support::QuietPorts log;
    zr80::device::Connection connection(*bus, log);
    if (!connection.USBenumerate()) {
        state.SkipWithError("no emulated device");
        return;
    }
    zr80::device::Link& link = connection.link();
    // A chain of block reads, as the verification of a firmware update runs it.
    const auto pairs = static_cast<int>(state.range(0));
    int left = 0;
    link.setDispatch([&](const zr80::device::Message&) {
        if (--left > 0) link.readFlashBlock(0x12800);
    });
    for (auto _ : state) {
        left = pairs;
        link.beginFlashRead();
        link.readFlashBlock(0x12800);
    }
    if (left != 0) state.SkipWithError("the chain broke off");
    state.SetItemsProcessed(state.iterations() * pairs);
    state.counters["us_per_pair"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * pairs,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RequestAnswerPair)
    ->Arg(1)
    ->Arg(2752)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
