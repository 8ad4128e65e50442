#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "editing/operator_action.h"
#include "model/configuration.h"

namespace zr80 {

// One cell of the image, the device table or the slot plan before and after a step.
struct CellChange {
    std::int32_t index;
    std::int32_t before;
    std::int32_t after;
    bool operator==(const CellChange&) const = default;
};

// What one operator action changed: only the cells that differ, so that a
// long history stays small.
struct HistoryStep {
    std::string name;
    std::vector<CellChange> image;
    std::vector<CellChange> pattern;  // index d * kPatternWidth + k
    std::vector<CellChange> timeslot;
    int anzahlBefore = 0;
    int anzahlAfter = 0;
    // The node the editor showed before and after.
    int shownBefore = 0;
    int shownAfter = 0;
};

class HistoryListener {
  public:
    virtual ~HistoryListener() = default;
    // Steps, position or the unsaved mark changed.
    virtual void historyChanged() = 0;
};

inline constexpr std::size_t kHistoryLimit = 500;

// Undo and redo of the operator's edits and topology changes. Keeps one copy
// of the configuration as it stood after the last step (image, device table,
// device count, slot plan) and, per step, the cells that changed. Going back
// or forth rebuilds the tree to the device table of the target and puts every
// cell back as it was, so image, tree, slot plan and editor are as they were.
// Changes made by the program between actions (a save writes the device
// table, a write stamps the date) belong to no step and are kept.
class History : public ActionListener {
  public:
    explicit History(Configuration& cfg, std::size_t limit = kHistoryLimit);
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Starts a new history from the configuration as it is now. `saved`:
    // it is what a file holds (loaded, newly made); otherwise it counts as
    // unsaved (read from a device).
    void reset(bool saved);
    // The configuration was written to its file.
    void markSaved();
    // The configuration differs from what was last loaded, saved or made new.
    bool modified() const { return clean_ != static_cast<std::ptrdiff_t>(position_); }

    bool canUndo() const { return position_ > 0; }
    bool canRedo() const { return position_ < steps_.size(); }
    // What undo and redo would take back or do again; empty when nothing.
    std::string undoName() const;
    std::string redoName() const;
    // False when there was nothing to take back or do again.
    bool undo();
    bool redo();

    std::size_t size() const { return steps_.size(); }
    std::size_t position() const { return position_; }
    const HistoryStep& step(std::size_t i) const { return steps_.at(i); }

    void addListener(HistoryListener* l);
    void removeListener(HistoryListener* l);

    void actionBegins() override;
    void actionEnded(const std::string& name) noexcept override;

  private:
    // Takes changes made outside any action into the kept copy.
    void absorb();
    void record(const std::string& name);
    // Moves one step: the kept copy takes the step's values, the
    // configuration follows it.
    void move(const HistoryStep& s, bool back);
    void restore(int shown);
    void rebuildTopology();
    void notify();

    Configuration& cfg_;
    std::size_t limit_;
    // The configuration's data as of the current position.
    SystemImage kept_;
    int shownAtBegin_ = 0;
    std::deque<HistoryStep> steps_;
    std::size_t position_ = 0;
    // The position whose configuration equals the file; -1: none reachable.
    std::ptrdiff_t clean_ = 0;
    bool moving_ = false;
    std::vector<HistoryListener*> listeners_;
};

}  // namespace zr80
