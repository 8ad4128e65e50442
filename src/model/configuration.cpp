/*
 * Keeps the tree of node records in step with the configuration image and tells listeners what
 * changed. Adding a node fills its record from a definition, hangs it under its parent through
 * attach and writes its default into the image; removals go through deleteSubtree. Counters let
 * updates and replacements nest: node changes are told at once unless a replacement is open, while
 * focus changes and repaints wait for the outermost update to end. Device and module operations
 * change the pattern and the nodes first and recompute the timing last.
 */
#include "model/configuration.h"

#include <algorithm>
#include <utility>

#include "model/cell_codec.h"
#include "model/timing/timing.h"

namespace zr80 {

namespace {
// Must differ from kTopLevel, which top-level nodes store as their parent while they count as in
// the tree.
constexpr int kNotInTree = -2;
}

// Keeps an update open for its lifetime, also when an exception leaves it.
class Configuration::UpdateScope {
  public:
    explicit UpdateScope(Configuration& c) : c_(c) { c_.beginUpdate(); }
    ~UpdateScope() { c_.endUpdate(); }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

  private:
    Configuration& c_;
};

// Replaces the whole tree: the views hear of it once around the scope (the
// outermost one), and of none of the node changes inside it. It is an update
// too, so repaints and focus changes follow the replacement.
class Configuration::ReplaceScope {
  public:
    // update_ is built before this body runs, so the update is already open when the listeners are
    // told. The loop runs over a copy of the list, here and in the other notices, so that a
    // listener may add or remove listeners meanwhile.
    explicit ReplaceScope(Configuration& c) : c_(c), update_(c) {
        if (c_.replaceDepth_++ == 0)
            for (auto* l : std::vector(c_.listeners_))
                l->structureAboutToChange();
    }
    // The body runs before update_ is destroyed, so structureChanged comes before any focus change
    // and repaint held back.
    ~ReplaceScope() {
        if (--c_.replaceDepth_ == 0)
            for (auto* l : std::vector(c_.listeners_))
                l->structureChanged();
    }
    ReplaceScope(const ReplaceScope&) = delete;
    ReplaceScope& operator=(const ReplaceScope&) = delete;

  private:
    Configuration& c_;
    UpdateScope update_;
};

Configuration::Configuration() : parent_(kNodeCount, kNotInTree) {}

// ---------------------------------------------------------------- image --

void Configuration::setData(int index) {
    if (index < 0 || index >= kNodeCount) return;
    encodeNode(cfgImage, nodeValues[index]);
    // Leaves the record with what the cells now hold. If this raises EConvertError, the image is
    // already written and no repaint follows.
    getData(index);
    repaint();
}

void Configuration::getData(int index) {
    if (index < 0 || index >= kNodeCount) return;
    decodeNode(cfgImage, nodeValues[index]);
}

// ------------------------------------------------------------ tree build --

int Configuration::newNode(const NodeDef& def, const std::string& caption) {
    const int i = def.index;
    if (i < 0 || i >= kNodeCount) return kNoTreeNode;
    UpdateScope scope(*this);
    if (inTree(i)) deleteSubtree(i);  // a node index stands in the tree once
    int parent = def.parent;
    // Tested after the deletion above, which may have taken the parent away together with the old
    // subtree.
    if (parent != kTopLevel && !inTree(parent)) parent = kTopLevel;

    TNodeValue& r = nodeValues[i];
    r = TNodeValue{};
    r.node = i;
    r.aindex = i;
    r.caption = caption;
    r.editable = def.editable;
    r.addr = def.addr;
    r.kind = def.kind;
    r.text = r.defText = def.defText;
    r.value = r.defValue = def.defValue;
    r.len = def.len;
    r.min = def.min;
    r.max = def.max;
    r.unit = def.unit;
    r.factor = def.factor;

    attach(i, parent);
    // Overwrites the node's cells with the definition's default. What the image held there is lost
    // unless the caller has saved it, as rebuildTree does.
    setData(i);
    return i;
}

// Unlike newNode, this writes nothing to the image: the record holds the default description until
// the node is read with getData.
void Configuration::buildRoot() {
    UpdateScope scope(*this);
    if (inTree(kNodeSystem)) deleteSubtree(kNodeSystem);
    TNodeValue& r = nodeValues[kNodeSystem];
    r = TNodeValue{};
    r.node = kNodeSystem;
    r.aindex = 0;
    r.caption = kRootCaption;
    r.description = kRootDescription;
    r.addr = kSystemNameAddr;
    r.editable = true;
    r.kind = tText;
    r.len = kSystemNameLen;
    r.text = r.defText = kRootDescription;
    attach(kNodeSystem, kTopLevel);
}

void Configuration::attach(int index, int parent) {
    std::vector<int>& siblings = siblingsOf(parent);
    // Children keep the order they were added in. The top level, beside the
    // root, holds hidden values whose parents are not in the tree: kept in
    // the order of their indices, so that a system edited into shape lists
    // them as the same system built from its file does.
    const auto pos = parent == kTopLevel ? std::upper_bound(siblings.begin(), siblings.end(), index)
                                         : siblings.end();
    // upper_bound needs a sorted top level, which holds because insertions pass through here and
    // removals keep the order. With 0, 2048 and 6144 present, 4096 gets position 2. A listener
    // must not change the tree in nodesAboutToBeInserted, or pos would no longer be valid.
    const int at = static_cast<int>(pos - siblings.begin());
    nodeValues[index].siblingIndex = at;
    if (tellsNodes())
        for (auto* l : std::vector(listeners_))
            l->nodesAboutToBeInserted(parent, at, at);
    siblings.insert(pos, index);
    parent_[index] = parent;
    ++treeSize_;
    if (tellsNodes())
        for (auto* l : std::vector(listeners_))
            l->nodesInserted(parent, at, at);
}

void Configuration::buildSystemTree() {
    {
        ReplaceScope scope(*this);
        buildRoot();
        for (const NodeDef& def : systemNodeDefs())
            newNode(def);
        rebuildTree();
    }
    // A new tree opens at the system.
    revealNode(kNodeSystem);
    showInEditor(kNodeSystem);
}

// d has to be the next free row, since the count rises by one whatever d is. The device's own
// node, defs[0], goes in first: nodes naming it as parent would otherwise land at the top level.
void Configuration::addDevice(int d) {
    if (d < 0 || d >= kMaxDevices) return;
    const std::vector<NodeDef> defs = deviceNodeDefs(d);
    newNode(defs[0], deviceCaption(d));
    setAnzahlGeraete(anzahlGeraete + 1);
    {
        UpdateScope scope(*this);
        for (std::size_t k = 1; k < defs.size(); ++k)
            newNode(defs[k]);
        addModule(d, 0);
        setModuleDefaults(d, 0);
    }
    recalcTiming(true);
}

void Configuration::addModule(int d, int m) {
    if (d < 0 || d >= kMaxDevices || m < 0 || m >= kSlotsPerDevice) return;
    pattern[d][kPatternModule(m)] = kModule4in4out;
    const std::string caption =
        m == 0 ? std::string("Grundmodul") : "Erweiterung " + std::to_string(m) + " (4in4out)";
    {
        UpdateScope scope(*this);
        const std::vector<NodeDef> defs = moduleNodeDefs(d, m);
        newNode(defs[0], caption);
        for (std::size_t k = 1; k < defs.size(); ++k)
            newNode(defs[k]);
        setModuleDefaults(d, m);
    }
    recalcTiming(true);
}

void Configuration::addRSModule(int d, int m) {
    // Slot 0 is refused because it holds the base module, and rebuildTree takes an empty slot 0 as
    // the end of the devices.
    if (d < 0 || d >= kMaxDevices || m < 1 || m >= kSlotsPerDevice) return;
    {
        UpdateScope scope(*this);
        for (const NodeDef& def : rsModuleNodeDefs(d, m))
            newNode(def);
        pattern[d][kPatternModule(kRsSlot)] = kModuleRS;
        setRSDefaults(d);
    }
    recalcTiming(true);
}

void Configuration::removeDevice(int d) {
    if (d < 0 || d >= kMaxDevices) return;
    setAnzahlGeraete(anzahlGeraete - 1);
    {
        UpdateScope scope(*this);
        // Moves the focus out of the block first; otherwise deleteSubtree would leave no node
        // focused. The target is the device before: for d = 3 the index is 6144, which is
        // deviceBase(2), and for d = 0 it is 0.
        focusNode(d * kBlockSize);
        const int b = deviceBase(d);
        if (inTree(b)) deleteSubtree(b);
        // Hidden values that sat at the top level go with their device.
        deleteTopLevelRange(b + kDevNodeSonderfunktionen,
                            b + kBlockSize + kDevNodeSonderfunktionen - 1);
    }
    for (int k = kPatternRowStart + 1; k < kPatternWidth; ++k)
        pattern[d][k] = 0;
    recalcTiming(true);
}

void Configuration::removeModule(int d, int m) {
    if (d < 0 || d >= kMaxDevices || m < 0 || m >= kSlotsPerDevice) return;
    {
        UpdateScope scope(*this);
        focusNode(deviceBase(d));
        const int n = slotNode(d, m);
        if (inTree(n)) deleteSubtree(n);
        // Takes the hidden values at the top level, which deleteSubtree does not reach. For device
        // 0 and slot 1 the range is 2177 to 2304.
        deleteTopLevelRange(n, n + kSlotSize - 1);
    }
    pattern[d][kPatternModule(m)] = 0;
    recalcTiming(true);
}

void Configuration::setAnzahlGeraete(int n) {
    anzahlGeraete = n;
    cfgImage[kAddrAnzahlGeraete] = n;
    // "Anzahl Geräte" shows the count from its record.
    if (inTree(kNodeAnzahlGeraete)) getData(kNodeAnzahlGeraete);
}

void Configuration::rebuildTree() {
    const int savedUsb = ix_usb;
    ix_usb = 0;
    // Kept aside because newNode writes defaults and setAnzahlGeraete writes the count into
    // cfgImage during the build.
    std::vector<std::int32_t> saved = cfgImage;
    {
        ReplaceScope scope(*this);
        // The timing of the half-built tree is of no use: it is computed
        // once below, from the restored image.
        deferTiming_ = true;
        try {
            while (anzahlGeraete > 0)
                removeDevice(anzahlGeraete - 1);
            // Has to follow the removals, because removeDevice clears the pattern rows that the
            // loop below relies on.
            readPattern();
            // The first device without a base module ends the list, and the first empty slot ends
            // a device: with slots 1 and 3 filled but 2 empty, slot 3 gets no node.
            for (int d = 0; d < kMaxDevices && pattern[d][kPatternModule(0)] != 0; ++d) {
                addDevice(d);
                for (int s = 1; s < kSlotsPerDevice && pattern[d][kPatternModule(s)] != 0; ++s) {
                    // kModule4in4out (0x10) gives 1 and kModuleRS (0x20) gives 2. Another type
                    // adds no node, but the loop goes on to the next slot.
                    const int type = (pattern[d][kPatternModule(s)] & 0xF0) / 16;
                    if (type == 1)
                        addModule(d, s);
                    else if (type == 2)
                        addRSModule(d, s);
                }
            }
        } catch (...) {
            // Left set, this flag would make later recalcTiming calls do nothing. After a throw
            // the image is as it was before, while the tree holds what was built up to then.
            deferTiming_ = false;
            cfgImage = std::move(saved);
            ix_usb = savedUsb;
            throw;
        }
        deferTiming_ = false;
        cfgImage = std::move(saved);
    }
    try {
        recalcTiming(false);
    } catch (...) {
        ix_usb = savedUsb;
        throw;
    }
    ix_usb = savedUsb;
    // The records still carry values from the build; this reads them again from the restored
    // image.
    refreshAllNodes();
}

void Configuration::refreshAllNodes() {
    for (int i : treeOrder()) {
        showInEditor(i);
        selected_ = i;
    }
    // The tree selects what the editor shows, so the operator never edits a
    // node other than the highlighted one.
    showInEditor(kNodeSystem);
    // focusNode shows a node only when the focus changes, so the call above covers a root that
    // already has it.
    if (inTree(kNodeSystem)) focusNode(kNodeSystem);
    repaint();
}

void Configuration::recalcTiming(bool withRepaint) {
    if (deferTiming_) return;
    buildPattern(*this);
    calctimeslots(*this);
    if (withRepaint) repaint();
}

// Only the tree goes: image, pattern and device count stay. The views are told of focus -1 even if
// no node had it.
void Configuration::clearTree() {
    ReplaceScope scope(*this);
    while (!topLevel_.empty())
        deleteSubtree(topLevel_.back());
    focused_ = -1;
    selected_ = -1;
    pendingFocus_ = true;
}

int Configuration::moduleCount(int d) const {
    if (d < 0 || d >= kMaxDevices) return 0;
    int n = 0;
    // Leaves out the base module and stops at the first gap: slots 1, 2 and 4 filled give 2.
    while (n < kSlotsPerDevice - 1 && pattern[d][kPatternModule(1 + n)] != 0)
        ++n;
    return n;
}

// ----------------------------------------------------------- tree state --

bool Configuration::inTree(int index) const {
    return index >= 0 && index < kNodeCount && parent_[index] != kNotInTree;
}

int Configuration::parentOf(int index) const {
    return inTree(index) ? parent_[index] : kTopLevel;
}

const std::vector<int>& Configuration::childrenOf(int index) const {
    static const std::vector<int> kNone;
    if (index == kTopLevel) return topLevel_;
    return inTree(index) ? children_[static_cast<std::size_t>(index)] : kNone;
}

bool Configuration::isVisible(int index) const {
    for (int i = index; i != kTopLevel; i = parent_[i]) {
        if (!inTree(i) || nodeValues[i].kind == tWert) return false;
    }
    return true;
}

std::vector<int> Configuration::treeOrder() const {
    std::vector<int> out;
    out.reserve(static_cast<std::size_t>(treeSize_));
    std::vector<std::pair<const std::vector<int>*, std::size_t>> stack;
    stack.emplace_back(&topLevel_, 0);
    while (!stack.empty()) {
        auto& [list, pos] = stack.back();
        if (pos == list->size()) {
            stack.pop_back();
            continue;
        }
        // pos must advance before the emplace_back below, which can move the stack's storage and
        // leave list and pos dangling.
        const int i = (*list)[pos++];
        out.push_back(i);
        if (!children_[i].empty()) stack.emplace_back(&children_[i], 0);
    }
    return out;
}

int Configuration::depthOf(int index) const {
    int depth = 0;
    for (int p = parentOf(index); p != kTopLevel; p = parent_[p])
        ++depth;
    return depth;
}

std::string Configuration::captionPath(int index) const {
    if (!inTree(index)) return {};
    std::string path = nodeValues[static_cast<std::size_t>(index)].caption;
    int top = index;
    for (int p = parent_[index]; p != kTopLevel && p != 0; p = parent_[p]) {
        path = nodeValues[static_cast<std::size_t>(p)].caption + "/" + path;
        top = p;
    }
    // The two device settings just below a device's block belong to it.
    const int d = (index + 2) / kBlockSize - 1;
    // For index 4094, d is 4096 / 2048 - 1 = 1, while 4093 gives 0. The device's caption goes in
    // front only if the walk up did not already end at the device's node.
    if (d >= 0 && d < kMaxDevices && top != deviceBase(d) && inTree(deviceBase(d)))
        path = nodeValues[static_cast<std::size_t>(deviceBase(d))].caption + "/" + path;
    return path;
}

void Configuration::focusNode(int index) {
    if (!inTree(index)) return;
    selected_ = index;
    if (index == focused_) return;
    focused_ = index;
    // Several focus changes within one update are told once, with the last node. The editor does
    // not wait for that.
    if (updateDepth_ > 0) {
        pendingFocus_ = true;
    } else {
        for (auto* l : std::vector(listeners_))
            l->focusChanged(focused_);
    }
    showInEditor(index);
}

// Told at once even while an update is open, so call it when the views already know the new tree.
void Configuration::revealNode(int index) {
    if (!inTree(index)) return;
    for (auto* l : std::vector(listeners_))
        l->nodeRevealed(index);
}

void Configuration::deleteSubtree(int index) {
    if (!inTree(index)) return;
    // Opened first and so closed last: the loss of focus is told after nodesRemoved.
    UpdateScope scope(*this);
    const int parent = parent_[index];
    std::vector<int>& siblings = siblingsOf(parent);
    const auto pos = std::find(siblings.begin(), siblings.end(), index);
    const int at = static_cast<int>(pos - siblings.begin());
    if (tellsNodes())
        for (auto* l : std::vector(listeners_))
            l->nodesAboutToBeRemoved(parent, at, at);
    siblings.erase(siblings.begin() + at);
    std::vector<int> stack{index};
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        // Read through the const table: a leaf leaves no block behind.
        if (const std::vector<int>& kids = std::as_const(children_)[i]; !kids.empty()) {
            // The children go onto the stack before the clear, because kids refers to that same
            // list.
            stack.insert(stack.end(), kids.begin(), kids.end());
            children_[i].clear();
        }
        parent_[i] = kNotInTree;
        nodeValues[i].node = kNoTreeNode;
        --treeSize_;
        if (focused_ == i) {
            focused_ = -1;
            pendingFocus_ = true;
        }
        if (selected_ == i) selected_ = -1;
    }
    if (tellsNodes())
        for (auto* l : std::vector(listeners_))
            l->nodesRemoved(parent, at, at);
}

void Configuration::deleteTopLevelRange(int first, int last) {
    // Collected first, because deleteSubtree erases from topLevel_ and would invalidate a loop
    // over it.
    std::vector<int> doomed;
    for (int i : topLevel_)
        if (i >= first && i <= last) doomed.push_back(i);
    for (int i : doomed)
        deleteSubtree(i);
}

// -------------------------------------------------------- notifications --

void Configuration::beginUpdate() {
    ++updateDepth_;
}

void Configuration::endUpdate() {
    if (updateDepth_ == 0 || --updateDepth_ > 0) return;
    if (pendingFocus_) {
        // Cleared before the calls, so that a request made by a listener meanwhile is not wiped
        // out.
        pendingFocus_ = false;
        for (auto* l : std::vector(listeners_))
            l->focusChanged(focused_);
    }
    if (pendingRepaint_) {
        pendingRepaint_ = false;
        for (auto* l : std::vector(listeners_))
            l->repaint();
    }
}

void Configuration::repaint() {
    if (updateDepth_ > 0) {
        pendingRepaint_ = true;
        return;
    }
    for (auto* l : std::vector(listeners_))
        l->repaint();
}

void Configuration::statusChanged() {
    for (auto* l : std::vector(listeners_))
        l->statusChanged();
}

// Null and repeated pointers are ignored. Listeners are not owned and must be removed before they
// are destroyed.
void Configuration::addListener(ConfigurationListener* l) {
    if (l && std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end())
        listeners_.push_back(l);
}

void Configuration::removeListener(ConfigurationListener* l) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

void Configuration::showInEditor(int index) {
    if (editor_)
        editor_->showNode(index);
    else
        getData(index);
}

}  // namespace zr80
