// The editor panels in the shown main window with a full system (Master and
// 30 Slaves with four extension modules each): showing a node's panel,
// committing an edit through its widget, and refreshing every node.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include "full_system.h"
#include "model/constants.h"
#include "session/session.h"
#include "session/system_clock.h"
#include "ui/config_tree_view.h"
#include "ui/editor_panels.h"
#include "ui/log_pane.h"
#include "ui/main_window.h"

namespace {

constexpr int kMeldeintervall = 41;

// Output out1 of the base module and the first combination of device d.
int outputNode(int d) {
    return zr80::slotNode(d, 0) + 39;
}
int combinationNode(int d) {
    return zr80::slotNode(d, 0) + 81;
}

// The main window, shown, over a full system; the start settings are looked
// for in an empty directory.
class Fixture {
  public:
    Fixture() : previousDir_(QDir::currentPath()) {
        QDir::setCurrent(dir_.path());
        window.startUp();
        window.show();
        zr80::bench::buildFullSystem(session.cfg);
        session.cfg.refreshAllNodes();
        settle();
    }
    ~Fixture() { QDir::setCurrent(previousDir_); }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    // Lets the coalesced sync, the layouts and the paints run.
    static void settle() { QCoreApplication::processEvents(); }

  private:
    QTemporaryDir dir_;
    QString previousDir_;

  public:
    zr80::ui::LogPane log;
    zr80::bench::QuietPorts dialogs;  // the log is the window's
    zr80::SystemClock clock;
    zr80::Session session{log, dialogs, clock};
    zr80::ui::TFZR80 window{session, log};
};

// Focusing an output node shows the biggest panel, coming from another kind.
void BM_FocusOutputShowsItsPanel(benchmark::State& state) {
    Fixture f;
    int d = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.session.cfg.focusNode(combinationNode(d));
        Fixture::settle();
        d = (d + 1) % zr80::kMaxTreeDevices;
        state.ResumeTiming();

        f.session.cfg.focusNode(outputNode(d));
        Fixture::settle();
    }
    if (!f.window.findChild<QWidget*>(QStringLiteral("GBausgang"))->isVisible())
        state.SkipWithError("the output panel is not shown");
}
BENCHMARK(BM_FocusOutputShowsItsPanel)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A new Meldeintervall typed and confirmed in its edit; with the argument 1
// every node of the tree is open, so the change names every list of rows.
void BM_CommitEditThroughTheWidget(benchmark::State& state) {
    Fixture f;
    if (state.range(0) != 0) f.window.tree()->expandAll();
    f.session.cfg.focusNode(kMeldeintervall);
    Fixture::settle();
    auto* edit = f.window.findChild<QLineEdit*>(QStringLiteral("MEsingle"));
    bool high = false;
    for (auto _ : state) {
        high = !high;
        edit->setText(high ? QStringLiteral("5000") : QStringLiteral("4000"));
        emit edit->editingFinished();
        Fixture::settle();
    }
    if (f.session.cfg.cfgImage[92] != (high ? 500 : 400))
        state.SkipWithError("the edit was not committed");
}
BENCHMARK(BM_CommitEditThroughTheWidget)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Every node reloaded and shown in turn, then the one sync of the panels.
void BM_RefreshAllNodesWithTheWindow(benchmark::State& state) {
    Fixture f;
    f.session.cfg.focusNode(outputNode(3));
    Fixture::settle();
    for (auto _ : state) {
        f.session.cfg.refreshAllNodes();
        Fixture::settle();
    }
    if (f.window.editorPanels()->syncPending()) state.SkipWithError("the panels were not synced");
    state.counters["nodes"] = f.session.cfg.nodeCount();
}
BENCHMARK(BM_RefreshAllNodesWithTheWindow)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
