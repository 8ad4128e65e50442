#pragma once

#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <memory>
#include <vector>

#include "check/finding.h"

class QTimer;

namespace zr80 {
class Configuration;
class Session;
struct SlotPlan;
}  // namespace zr80

namespace zr80::ui {

class CommissionView;
class FindingsList;
class SlotPlanView;

// The commissioning aids beside the tree: the findings of the system check,
// the slot plan and which devices are written, following every change of the
// configuration. A
// change only schedules the refresh, so a burst of changes (a load, a
// rebuild) costs one check when the window is idle again.
class CommissioningPane : public QTabWidget {
    Q_OBJECT
  public:
    explicit CommissioningPane(zr80::Session& session, QWidget* parent = nullptr);
    ~CommissioningPane() override;

    // The status bar's panel with the counts of the findings; the caller
    // puts it into the status bar.
    QLabel* statusPanel() const { return status_; }

    // Checks now, instead of when the window is idle.
    void refresh();
    const std::vector<zr80::Finding>& findings() const { return findings_; }

    static constexpr int kTabCheck = 0;
    static constexpr int kTabSlotPlan = 1;
    static constexpr int kTabCommission = 2;

  signals:
    // The operator asked to see the node of a finding (double click, Enter).
    void nodeActivated(int index);

  private:
    class Listener;
    void scheduleRefresh();
    void showFindings();

    zr80::Session& session_;
    zr80::Configuration& cfg_;
    std::unique_ptr<Listener> listener_;
    QTimer* pending_ = nullptr;
    FindingsList* list_ = nullptr;
    SlotPlanView* slotPlan_ = nullptr;
    CommissionView* commission_ = nullptr;
    QPointer<QLabel> status_;
    std::vector<zr80::Finding> findings_;
};

// "2 Fehler, 1 Warnung, 0 Hinweise": the counts as the status bar shows them.
QString findingCountsText(const zr80::FindingCounts& c);

}  // namespace zr80::ui
