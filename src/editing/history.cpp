#include "editing/history.h"

#include <algorithm>
#include <utility>

#include "model/constants.h"

namespace zr80 {
namespace {

// Appends the cells in which `now` differs from `kept`.
template <class Kept, class Now>
void collectChanges(const Kept& kept, const Now& now, std::vector<CellChange>& out) {
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (kept[i] != now[i])
            out.push_back({static_cast<std::int32_t>(i), static_cast<std::int32_t>(kept[i]),
                           static_cast<std::int32_t>(now[i])});
}

template <class Cells>
void applyChanges(const std::vector<CellChange>& changes, bool back, Cells& cells) {
    using T = typename Cells::value_type;
    for (const CellChange& c : changes)
        cells[static_cast<std::size_t>(c.index)] = static_cast<T>(back ? c.before : c.after);
}

std::int32_t& patternCell(Pattern& p, std::size_t i) {
    return p[i / kPatternWidth][i % kPatternWidth];
}

// The device table as one row of cells, for comparing and restoring.
struct FlatPattern {
    Pattern& p;
    using value_type = std::int32_t;
    std::size_t size() const { return p.size() * kPatternWidth; }
    std::int32_t& operator[](std::size_t i) { return patternCell(p, i); }
    std::int32_t operator[](std::size_t i) const { return patternCell(p, i); }
};

int moduleType(std::int32_t code) {
    return (code & 0xF0) / 16;
}

// The tree is built in one update; the views hear of it once.
class UpdateGuard {
  public:
    explicit UpdateGuard(Configuration& cfg) : cfg_(cfg) { cfg_.beginUpdate(); }
    ~UpdateGuard() { cfg_.endUpdate(); }
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;

  private:
    Configuration& cfg_;
};

}  // namespace

History::History(Configuration& cfg, std::size_t limit)
    : cfg_(cfg), limit_(std::max<std::size_t>(limit, 1)), kept_(cfg.data()) {
    reset(true);
}

void History::reset(bool saved) {
    steps_.clear();
    position_ = 0;
    clean_ = saved ? 0 : -1;
    absorb();
    notify();
}

void History::markSaved() {
    clean_ = static_cast<std::ptrdiff_t>(position_);
    notify();
}

std::string History::undoName() const {
    return canUndo() ? steps_[position_ - 1].name : std::string();
}

std::string History::redoName() const {
    return canRedo() ? steps_[position_].name : std::string();
}

void History::absorb() {
    kept_ = cfg_.data();
}

void History::actionBegins() {
    if (moving_) return;
    absorb();
    shownAtBegin_ = cfg_.editorNode();
}

void History::actionEnded(const std::string& name) noexcept {
    if (moving_) return;
    try {
        record(name);
    } catch (...) {
        // Without memory for the step the older ones cannot be trusted to
        // lead back: start over from what is there.
        steps_.clear();
        position_ = 0;
        clean_ = -1;
        try {
            absorb();
            notify();
        } catch (...) {
        }
    }
}

void History::record(const std::string& name) {
    HistoryStep s;
    collectChanges(kept_.cfgImage, cfg_.cfgImage, s.image);
    collectChanges(FlatPattern{kept_.pattern}, FlatPattern{cfg_.pattern}, s.pattern);
    collectChanges(kept_.timeslot, cfg_.timeslot, s.timeslot);
    s.anzahlBefore = kept_.anzahlGeraete;
    s.anzahlAfter = cfg_.anzahlGeraete;
    if (s.image.empty() && s.pattern.empty() && s.timeslot.empty() &&
        s.anzahlBefore == s.anzahlAfter)
        return;  // the action changed nothing
    s.name = name;
    s.shownBefore = shownAtBegin_;
    s.shownAfter = cfg_.editorNode();
    applyChanges(s.image, false, kept_.cfgImage);
    FlatPattern kept{kept_.pattern};
    applyChanges(s.pattern, false, kept);
    applyChanges(s.timeslot, false, kept_.timeslot);
    kept_.anzahlGeraete = s.anzahlAfter;

    // A new step ends the way forward; the file's state may lie on it.
    if (position_ < steps_.size()) {
        steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(position_), steps_.end());
        if (clean_ > static_cast<std::ptrdiff_t>(position_)) clean_ = -1;
    }
    steps_.push_back(std::move(s));
    ++position_;
    if (steps_.size() > limit_) {
        steps_.pop_front();
        --position_;
        clean_ = clean_ > 0 ? clean_ - 1 : -1;
    }
    notify();
}

bool History::undo() {
    if (!canUndo()) return false;
    absorb();
    try {
        move(steps_[position_ - 1], true);
    } catch (...) {
        reset(false);
        throw;
    }
    --position_;
    notify();
    return true;
}

bool History::redo() {
    if (!canRedo()) return false;
    absorb();
    try {
        move(steps_[position_], false);
    } catch (...) {
        reset(false);
        throw;
    }
    ++position_;
    notify();
    return true;
}

void History::move(const HistoryStep& s, bool back) {
    applyChanges(s.image, back, kept_.cfgImage);
    FlatPattern kept{kept_.pattern};
    applyChanges(s.pattern, back, kept);
    applyChanges(s.timeslot, back, kept_.timeslot);
    kept_.anzahlGeraete = back ? s.anzahlBefore : s.anzahlAfter;
    restore(back ? s.shownBefore : s.shownAfter);
}

void History::restore(int shown) {
    struct Moving {
        bool& flag;
        explicit Moving(bool& f) : flag(f) { flag = true; }
        ~Moving() { flag = false; }
    } moving(moving_);
    {
        UpdateGuard update(cfg_);
        rebuildTopology();
        // The tree operations wrote defaults and recomputed the slot plan:
        // everything goes back to what the target held.
        cfg_.data() = kept_;
        for (int i : cfg_.treeOrder())
            cfg_.getData(i);
    }
    cfg_.repaint();
    // The editor shows what it showed then; a node that is gone gives way
    // to its device, or to the root.
    int node = shown;
    if (!cfg_.inTree(node)) node = (node / kBlockSize) * kBlockSize;
    if (!cfg_.inTree(node)) node = 0;
    cfg_.focusNode(node);
    cfg_.showInEditor(node);
}

void History::rebuildTopology() {
    // Devices are added and removed at the end only, modules at the end of
    // their device: take away what the target lacks, last first, then add
    // what it has in addition, in the order the menu adds them.
    const auto addModules = [this](int d, int from) {
        for (int s = from; s < kSlotsPerDevice && kept_.pattern[d][kPatternModule(s)] != 0; ++s) {
            const int type = moduleType(kept_.pattern[d][kPatternModule(s)]);
            if (type == 1)
                cfg_.addModule(d, s);
            else if (type == 2)
                cfg_.addRSModule(d, s);
        }
    };
    while (cfg_.anzahlGeraete > std::max(kept_.anzahlGeraete, 0))
        cfg_.removeDevice(cfg_.anzahlGeraete - 1);
    for (int d = 0; d < cfg_.anzahlGeraete; ++d) {
        int s = 1;
        while (s < kSlotsPerDevice &&
               (cfg_.pattern[d][kPatternModule(s)] != 0) ==
                   (kept_.pattern[d][kPatternModule(s)] != 0) &&
               moduleType(cfg_.pattern[d][kPatternModule(s)]) ==
                   moduleType(kept_.pattern[d][kPatternModule(s)]))
            ++s;
        if (s == kSlotsPerDevice) continue;
        for (int k = kSlotsPerDevice - 1; k >= s; --k)
            if (cfg_.pattern[d][kPatternModule(k)] != 0) cfg_.removeModule(d, k);
        addModules(d, s);
    }
    for (int d = cfg_.anzahlGeraete; d < std::min(kept_.anzahlGeraete, kMaxDevices); ++d) {
        cfg_.addDevice(d);
        addModules(d, 1);
    }
}

void History::addListener(HistoryListener* l) {
    if (l && std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end())
        listeners_.push_back(l);
}

void History::removeListener(HistoryListener* l) {
    std::erase(listeners_, l);
}

void History::notify() {
    for (auto* l : std::vector(listeners_))
        l->historyChanged();
}

}  // namespace zr80
