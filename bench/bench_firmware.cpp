// Converting a HEX file of the whole program memory into a firmware file, and
// loading the firmware file of the whole image.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "device/protocol.h"
#include "firmware/hex_converter.h"
#include "firmware/hhx_file.h"

namespace {

// A HEX file as a toolchain writes it for a program that fills the flash:
// 16-byte records (four program words, four bytes each), a base record every
// 64 KiB, a record for the words after the image, the end record.
std::string fullSizeHex() {
    const std::uint32_t bytes = 2 * zr80::protocol::kFlashSize + 16;
    std::string out;
    out.reserve(bytes / 16 * 45 + 64);
    char buf[64];
    for (std::uint32_t at = 0; at < bytes; at += 16) {
        if (at % 0x10000 == 0) {
            const unsigned upper = at >> 16;
            std::snprintf(buf, sizeof buf, ":02000004%04X%02X\r\n", upper,
                          (0x100 - (2 + 4 + (upper >> 8) + (upper & 0xFF)) % 256) % 256);
            out += buf;
        }
        const unsigned offset = at & 0xFFFF;
        unsigned sum = 16 + (offset >> 8) + (offset & 0xFF);
        std::snprintf(buf, sizeof buf, ":10%04X00", offset);
        out += buf;
        for (unsigned k = 0; k < 16; ++k) {
            const unsigned b = k % 4 == 3 ? 0 : (at * 7 + k * 13) & 0xFF;
            std::snprintf(buf, sizeof buf, "%02X", b);
            out += buf;
            sum += b;
        }
        std::snprintf(buf, sizeof buf, "%02X\r\n", (0x100 - sum % 256) % 256);
        out += buf;
    }
    out += ":00000001FF\r\n";
    return out;
}

void BM_ConvertFullSizeHex(benchmark::State& state) {
    const std::string hex = fullSizeHex();
    const zr80::firmware::HhxFileSettings settings =
        zr80::firmware::defaultHhxSettings({1, 6, 2024});
    std::uint64_t seed = 1;
    for (auto _ : state) {
        const auto c = zr80::firmware::convertHexToHhx(hex, settings, ++seed);
        if (!c.ok()) state.SkipWithError("the HEX file did not parse");
        benchmark::DoNotOptimize(c.lines.data());
    }
    state.counters["hexBytes"] = static_cast<double>(hex.size());
}
BENCHMARK(BM_ConvertFullSizeHex)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_LoadFullHhx(benchmark::State& state) {
    const auto c = zr80::firmware::convertHexToHhx(
        fullSizeHex(), zr80::firmware::defaultHhxSettings({1, 6, 2024}), 7);
    const std::string text = zr80::firmware::hhxText(c.lines);
    const zr80::firmware::FirmwareImage base;
    for (auto _ : state) {
        const auto r = zr80::firmware::loadHhx(text, base);
        if (!r.ok() || r.image.imageTop != zr80::firmware::kImageLastWord)
            state.SkipWithError("the firmware file did not load whole");
        benchmark::DoNotOptimize(r.image.words.data());
    }
    state.counters["lines"] = static_cast<double>(c.lines.size());
}
BENCHMARK(BM_LoadFullHhx)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
