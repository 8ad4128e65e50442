// Rebuilding the tree of a full system (Master and 30 Slaves with four
// extension modules each) while a shown tree view watches it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeView>

#include <filesystem>

#include "full_system.h"
#include "model/constants.h"
#include "session/session.h"
#include "session/system_clock.h"
#include "ui/config_tree_view.h"

namespace {

// A session whose tree a shown tree view watches.
struct ViewedSession {
    ViewedSession() {
        view.resize(800, 900);
        view.show();
    }
    zr80::bench::QuietPorts ports;
    zr80::SystemClock clock;
    zr80::Session session{ports, ports, clock};
    zr80::ui::ConfigTreeView view{session.cfg};
};

void BM_RebuildFullSystemWithView(benchmark::State& state) {
    ViewedSession viewed;
    zr80::Session& session = viewed.session;
    zr80::Configuration& cfg = session.cfg;
    session.startUp();
    for (int d = 2; d < zr80::kMaxTreeDevices; ++d)
        cfg.addDevice(d);
    for (int d = 0; d < zr80::kMaxTreeDevices; ++d)
        for (int s = 1; s < zr80::kSlotsPerDevice; ++s)
            cfg.addModule(d, s);
    cfg.writePattern();
    QCoreApplication::processEvents();

    for (auto _ : state) {
        cfg.rebuildTree();
        // Let the view lay out and paint what it was told about.
        QCoreApplication::processEvents();
    }
    state.counters["nodes"] = cfg.nodeCount();
}
BENCHMARK(BM_RebuildFullSystemWithView)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Loading a full system's file with the tree view watching: parse, rebuild,
// slot plan and refresh, then the view's layout and paint.
void BM_LoadFullSystemFileWithView(benchmark::State& state) {
    ViewedSession viewed;
    zr80::Session& session = viewed.session;
    session.startUp();
    zr80::bench::buildFullSystem(session.cfg);
    const std::string file =
        (std::filesystem::temp_directory_path() / "zr80-bench-view.hth").string();
    session.files.writeHthFile(file, {});
    QCoreApplication::processEvents();

    for (auto _ : state) {
        std::string error;
        session.files.loadConfigFile(file, error);
        session.cfg.refreshAllNodes();
        QCoreApplication::processEvents();
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_LoadFullSystemFileWithView)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
