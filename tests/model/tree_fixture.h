#pragma once

#include <string>
#include <vector>

#include "model/configuration.h"

namespace zr80::testing_support {

// Records which nodes the tree asked the editor to show.
class RecordingEditor : public EditorPort {
  public:
    explicit RecordingEditor(Configuration& c) : cfg(c) { cfg.setEditor(this); }
    ~RecordingEditor() override { cfg.setEditor(nullptr); }
    void showNode(int index) override {
        if (index == throwOn) throw std::runtime_error("editor failed");
        cfg.getData(index);
        shown.push_back(index);
    }
    int shownNode() const override { return shown.empty() ? 0 : shown.back(); }
    Configuration& cfg;
    std::vector<int> shown;
    int throwOn = -1;
};

// The visible tree, one line per node: two spaces per depth level and the caption.
inline std::string visibleTree(const Configuration& cfg) {
    std::string out;
    for (int i : cfg.treeOrder()) {
        if (!cfg.isVisible(i)) continue;
        out += std::string(static_cast<std::size_t>(2 * cfg.depthOf(i)), ' ') +
               cfg.nodeValues[i].caption + "\n";
    }
    return out;
}

// The system as the program has it after start-up without start settings.
struct StartedSystem {
    Configuration cfg;
    RecordingEditor editor{cfg};
    StartedSystem() {
        cfg.newSystemDefaults();
        cfg.buildSystemTree();
    }
};

}  // namespace zr80::testing_support
